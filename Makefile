# make setup | build | test | run | install | uninstall | package — each runs what it needs before it.
JOBS ?= $(shell nproc)
RELEASE := build/release
ASAN := build/asan
CMAKE_FLAGS := -G Ninja -Wno-dev
# ccache keys on paths relative to the checkout, so other checkouts of the tree hit the same cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: setup build page native native-asan test test-native test-page run install uninstall package clean

setup:
	@./setup/setup.sh

page: setup
	cd page && npm run build

native: setup page
	cmake -S . -B $(RELEASE) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(RELEASE) -j $(JOBS)

native-asan: setup page
	cmake -S . -B $(ASAN) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_DISPLAY_TESTS=OFF
	cmake --build $(ASAN) -j $(JOBS)

build: page native

# The sanitizer pass skips the tests labelled "display": they drive GTK and WebKitGTK, whose own
# libraries and web processes are not built with the sanitizers, so what they report would not
# be ours; those tests run in the first pass.
test-native: native native-asan
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) -LE display

test-page: page
	cd page && npm test

test: test-native test-page

# The app against the loopback service on this machine: built with that service's addresses,
# with the service started beside it. The AI tool endpoint answers with a certificate made once
# for this machine, which the helper of this build trusts alone.
LOOPBACK_TLS := build/loopback-tls
run: export QV_SERVICE := $(CURDIR)/config/service.loopback.json
run: export QV_AI_TOOL_ROOTS := $(CURDIR)/$(LOOPBACK_TLS)/ca.pem
run: setup $(LOOPBACK_TLS)/ca.pem build
	@tests/fake-service/beside-app $(RELEASE)/bin/hallmere $(LOOPBACK_TLS)

$(LOOPBACK_TLS)/ca.pem:
	@tests/fake-service/local-certificate $(LOOPBACK_TLS)

# The build installed for this user as desktop apps are (packaging/install says where); DESTDIR
# stages it elsewhere for a package.
PREFIX ?= $(HOME)/.local
install: build
	@PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" packaging/install install $(RELEASE)

uninstall:
	@PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" packaging/install uninstall

# The release package that the self-update installs (docs/desktop-shell.md: "Publishing a release").
package: build
	@packaging/package $(RELEASE)

clean:
	rm -rf build page/dist
