# make setup | build | test | run | install | uninstall | package — each runs what it needs before it.
JOBS ?= $(shell nproc)
RELEASE := build/release
ASAN := build/asan
CMAKE_FLAGS := -G Ninja -Wno-dev
# ccache keys on paths relative to the checkout, so other checkouts of the tree hit the same cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: setup build page native native-asan test test-native test-page run install uninstall package clean \
  sanitizer-tests-after sanitizer-built plain-tests page-tests

setup:
	@./setup/setup.sh

page: setup
	cd page && npm run build

native: setup page
	cmake -S . -B $(RELEASE) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(RELEASE) -j $(JOBS)

# The sanitizer pass skips the tests labelled "display": they drive GTK and WebKitGTK, whose own
# libraries and web processes are not built with the sanitizers, so what they report would not
# be ours; those tests run in the first pass.
ASAN_BUILD = cmake -S . -B $(ASAN) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_DISPLAY_TESTS=OFF \
  && cmake --build $(ASAN) -j $(JOBS)
RELEASE_TESTS = ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)
ASAN_TESTS = ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) -LE display
PAGE_TESTS = cd page && npm test

native-asan: setup page
	$(ASAN_BUILD)

build: page native

test-native: native native-asan
	$(RELEASE_TESTS)
	$(ASAN_TESTS)

test-page: page
	$(PAGE_TESTS)

# Every test, as CI runs them. On a machine of few cores the run is bound by the processor, yet
# the tests leave some of it idle (waiting on Xvfb, WebKit's processes, browsers and child
# programs): the sanitizer build runs beside the plain build's tests and then the page's, at the
# lowest priority, so it takes that idle time and slows them hardly at all. Its output is kept in
# build/asan-build.log and shown when it fails. The page's tests read what the plain build's
# bridge tests write, so they come after those.
test: setup page native
	@$(MAKE) --no-print-directory -j2 sanitizer-tests-after

sanitizer-tests-after: sanitizer-built plain-tests page-tests
	$(ASAN_TESTS)

sanitizer-built:
	@mkdir -p build && echo "building $(ASAN) beside the tests (build/asan-build.log)"
	@nice -n 19 sh -c '$(ASAN_BUILD)' > build/asan-build.log 2>&1 || { cat build/asan-build.log; exit 1; }

plain-tests:
	$(RELEASE_TESTS)

page-tests: plain-tests
	$(PAGE_TESTS)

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
