#!/usr/bin/env bash
# Makes the throw-away certificates of the helper's loopback test build, once per build tree:
#   ca.pem/ca.key        the test CA the loopback build trusts
#   server.pem/key       "localhost" and 127.0.0.1, signed by the test CA
#   stranger.pem/key     "localhost", self-signed: a server the helper must refuse
#   inner.pem/key        a CA the test CA signed
#   leaf.pem/key         "localhost", signed by inner: a chain as public servers send it
set -euo pipefail
out=$1
[ -f "$out/leaf.pem" ] && exit 0
mkdir -p "$out" && cd "$out"
ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Quillon helper test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req "${ec[@]}" -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile server.ext \
  -out server.pem 2>/dev/null
openssl req -x509 "${ec[@]}" -keyout stranger.key -out stranger.pem -days 3650 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
openssl req "${ec[@]}" -keyout inner.key -out inner.csr -subj "/CN=Quillon helper test inner CA" 2>/dev/null
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' > inner.ext
openssl x509 -req -in inner.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile inner.ext \
  -out inner.pem 2>/dev/null
openssl req "${ec[@]}" -keyout leaf.key -out leaf.csr -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > leaf.ext
openssl x509 -req -in leaf.csr -CA inner.pem -CAkey inner.key -CAcreateserial -days 3650 -extfile leaf.ext \
  -out leaf.pem 2>/dev/null
rm -f server.csr server.ext inner.csr inner.ext leaf.csr leaf.ext ca.srl inner.srl
