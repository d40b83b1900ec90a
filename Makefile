# make setup | build | test | run | install | uninstall | package — each runs what it needs before it,
# and only that: run again with nothing changed, they build nothing.
JOBS ?= $(shell nproc)
RELEASE := build/release
ASAN := build/asan
CMAKE_FLAGS := -G Ninja -Wno-dev
# ccache keys on paths relative to the checkout, so other checkouts of the tree hit the same cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

# The service a build is made for (config/README.md): the hosted one unless QV_SERVICE names another
# file. `make run` builds for the loopback service in a folder of its own, so that it and the
# build that is tested and installed never undo each other's work.
SERVICE := $(abspath $(or $(QV_SERVICE),config/service.json))
LOOPBACK_SERVICE := $(abspath $(or $(QV_SERVICE),config/service.loopback.json))
# Its folder is build/loopback, or for another service file a folder named after that file, so that
# a second copy beside the first (its own file, its own port) keeps its own build and world.
LOOPBACK := build/loopback$(if $(filter-out $(abspath config/service.loopback.json),$(LOOPBACK_SERVICE)),-$(basename $(notdir $(LOOPBACK_SERVICE))))

.PHONY: setup build page native native-asan test test-native test-page run loopback install uninstall package clean \
  sanitizer-tests-after sanitizer-built plain-tests page-tests

setup:
	@./setup/setup.sh

# $(call remember,<file>,<text>) is the file's name; the file holds the text and is written again
# only when the text changes, so what depends on it is made again exactly when that setting does.
remember = $(shell mkdir -p $(dir $1) && [ "$$(cat $1 2>/dev/null)" = '$2' ] || printf '%s\n' '$2' >$1)$1

# The page is type-checked (with its tests and the loopback service) when any of that changed, and
# bundled for a service, into a folder of its own, when what the bundle is made of changed.
PAGE_TYPED := $(shell find page/src page/tests tests/fake-service -type f \( -name '*.ts' -o -name '*.tsx' \)) \
  page/tsconfig.json page/vite.config.ts page/service.config.ts page/package-lock.json
PAGE_BUNDLED := $(shell find page/src -type f -not -name '*.test.ts' -not -name '*.test.tsx') page/index.html \
  page/vite.config.ts page/service.config.ts page/package-lock.json config/guides.json config/site.json
PAGE_TYPES := build/page-types-checked
PAGE_BUNDLE = cd page && QV_SERVICE=$(1) node_modules/.bin/vite build --outDir $(abspath $(2)) --emptyOutDir

$(PAGE_TYPES): $(PAGE_TYPED) | setup
	cd page && node_modules/.bin/tsc --noEmit -p .
	@mkdir -p $(@D) && touch $@

page/dist/index.html: $(PAGE_BUNDLED) $(SERVICE) $(call remember,build/page-dist-service,$(SERVICE)) | $(PAGE_TYPES)
	$(call PAGE_BUNDLE,$(SERVICE),page/dist)

$(LOOPBACK)/page/index.html: $(PAGE_BUNDLED) $(LOOPBACK_SERVICE) $(call remember,$(LOOPBACK)/page-service,$(LOOPBACK_SERVICE)) | $(PAGE_TYPES)
	$(call PAGE_BUNDLE,$(LOOPBACK_SERVICE),$(LOOPBACK)/page)

page: page/dist/index.html

# A build folder is configured when its settings change (cmake/configure-once); otherwise the
# build configures itself again when a file it was configured from changes.
RELEASE_SETTINGS := $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SERVICE_FILE=$(SERVICE) -DQV_AI_TOOL_ROOTS= \
  -DQV_PAGE_DIST=$(CURDIR)/page/dist

native: setup page
	@cmake/configure-once $(RELEASE) $(RELEASE_SETTINGS)
	cmake --build $(RELEASE) -j $(JOBS)

# The sanitizer pass skips the tests labelled "display": they drive GTK and WebKitGTK, whose own
# libraries and web processes are not built with the sanitizers, so what they report would not
# be ours; those tests run in the first pass.
ASAN_BUILD = cmake/configure-once $(ASAN) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_DISPLAY_TESTS=OFF \
  -DQV_SERVICE_FILE=$(SERVICE) -DQV_AI_TOOL_ROOTS= -DQV_PAGE_DIST=$(CURDIR)/page/dist && cmake --build $(ASAN) -j $(JOBS)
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

# The app against the loopback service on this machine: its programs built with that service's
# addresses in $(LOOPBACK), and the service started beside it, keeping what it holds in
# $(LOOPBACK)/world.json from one run to the next. The AI tool endpoint answers with a certificate
# made once for this machine, which the helper of this build trusts alone.
LOOPBACK_TLS := build/loopback-tls
LOOPBACK_SETTINGS := $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SERVICE_FILE=$(LOOPBACK_SERVICE) \
  -DQV_AI_TOOL_ROOTS=$(CURDIR)/$(LOOPBACK_TLS)/ca.pem -DQV_PAGE_DIST=$(CURDIR)/$(LOOPBACK)/page

run: loopback
	@QV_SERVICE=$(LOOPBACK_SERVICE) tests/fake-service/beside-app --world $(LOOPBACK)/world.json \
	  $(LOOPBACK)/bin/hallmere $(LOOPBACK_TLS)

loopback: setup $(LOOPBACK_TLS)/ca.pem $(LOOPBACK)/page/index.html
	@cmake/configure-once $(LOOPBACK) $(LOOPBACK_SETTINGS)
	cmake --build $(LOOPBACK) -j $(JOBS) --target release_layout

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
