// hallmere: the Quillon desktop program.
#include "app/shell/application.hpp"

int main(int argc, char** argv) { return hallmere::shell::run(argc, argv); }
