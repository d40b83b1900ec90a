/* Prints the TLS library of the libcurl it is linked with, as curl_version_info names it. */
#include <stdio.h>

#include <curl/curl.h>

int main(void) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  fputs(info->ssl_version ? info->ssl_version : "", stdout);
  return 0;
}
