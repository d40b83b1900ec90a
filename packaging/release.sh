# What a release holds, for packaging/install and packaging/package (sourced, from the checkout's
# top folder): the programs and the web process's library, as the build lays them out in
# <build folder>/bin.
readonly PROGRAMS=(hallmere qv-audio qv-window quillon-helper quillon-remove-setup)

# The app's version, as CMakeLists.txt names it.
release_version() {
  local version
  version=$(sed -n 's/^project(quillon VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  [ -n "$version" ] || { echo "CMakeLists.txt names no version" >&2; return 1; }
  echo "$version"
}

# Fails, saying what is missing, unless <build folder>/bin holds a whole release.
check_release() {
  local release=$1/bin name
  for name in "${PROGRAMS[@]}"; do
    [ -x "$release/$name" ] || { echo "$release/$name is missing: run make build first" >&2; return 1; }
  done
  compgen -G "$release/web-extensions/*.so" >/dev/null ||
    { echo "$release/web-extensions is empty: run make build first" >&2; return 1; }
}
