# make run [FILE=contacts.dvn]   set up, build and start the program
# make test [SANITIZE=1]         set up, build and run every test under Xvfb
# make bench                     set up, build and run the benchmarks
# make bench-large               the list, data and duplicate benchmarks at 100,000 and 1,000,000 contacts
# make pot                       the template of the texts to translate, merged into each po/*.po
# make fuzz [FUZZ_SECONDS=60]     build the fuzz targets of the contact data and its exchange formats
#                                 (clang) and run each for FUZZ_SECONDS
#
# Set-up installs the Debian packages that are missing (with sudo when not root).

PACKAGES := cmake make g++ libwxgtk3.2-dev libx11-dev libgtest-dev libcsv-dev libutf8proc-dev libuchardet-dev \
            pkg-config libcurl4-openssl-dev libssl-dev libpugixml-dev libsecret-1-dev libicu-dev gettext wx3.2-i18n \
            libatk1.0-dev
# What the tests and benchmarks run besides: a display of their own, and the
# desktop's tools that the install tests use, and the tools that set extended
# attributes and access lists on the files that saves must keep them on;
# a FAT disk image (through FUSE) on which saves must work without them; the
# CardDAV servers that the sync is tried against, and a client of another
# make on the same address book.
TEST_PACKAGES := xvfb xauth xdotool desktop-file-utils appstream libxml2-utils shared-mime-info xdg-utils \
                 libglib2.0-bin groff-base xclip x11-utils acl attr radicale xandikos \
                 gnome-keyring dbus-daemon libsecret-tools locales-all python3 openssl weston wl-clipboard openbox wmctrl \
                 dosfstools fusefat at-spi2-core python3-pyatspi dbus-bin \
                 php-cli php-sqlite3 php-sabre-dav cyrus-imapd cyrus-caldav sasl2-bin vdirsyncer khard
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# -noreset: the display server otherwise starts afresh whenever its last
# client leaves, and a test that connects in that moment finds no display.
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"

BUILD_DIR := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifeq ($(SANITIZE),1)
  BUILD_DIR := build-sanitize
  CMAKE_FLAGS += -DDORVANE_SANITIZE=ON
endif
ifeq ($(WERROR),1)
  CMAKE_FLAGS += -DDORVANE_WERROR=ON
endif

.PHONY: deps test-deps configure build build-program run test test-data bench bench-large fuzz-build fuzz clean pot

deps:
	@./scripts/install-deps.sh $(PACKAGES)

test-deps:
	@./scripts/install-deps.sh $(TEST_PACKAGES)

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The program alone: a new user need not wait for the tests to compile.
build-program: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target dorvane

run: build-program
	./$(BUILD_DIR)/dorvane $(FILE)

# Under the sanitizers the windows' tests run without leak detection: the
# toolkit's libraries (GTK, GLib, fontconfig) keep memory to the end on
# purpose. The data tests keep it.
ifeq ($(SANITIZE),1)
test: test-deps build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L data
	ASAN_OPTIONS=detect_leaks=0 $(XVFB) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -LE data
else
test: test-deps build
	$(XVFB) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
endif

# The tests of the contact data alone; they need no display.
test-data: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L data

bench: test-deps build
	@./scripts/install-deps.sh abook
	./$(BUILD_DIR)/bench/bench_data
	./$(BUILD_DIR)/bench/bench_bounds
	$(XVFB) ./$(BUILD_DIR)/bench/bench_list
	$(XVFB) ./$(BUILD_DIR)/bench/bench_window
	$(XVFB) ./$(BUILD_DIR)/bench/bench_print
	$(XVFB) ./$(BUILD_DIR)/bench/bench_find
	$(XVFB) ./$(BUILD_DIR)/bench/bench_undo
	./$(BUILD_DIR)/bench/bench_convert
	./$(BUILD_DIR)/bench/bench_sync
	./$(BUILD_DIR)/bench/bench_davreply
	./$(BUILD_DIR)/bench/bench_dedupe
	./$(BUILD_DIR)/bench/bench_clipboard

bench-large: test-deps build
	./$(BUILD_DIR)/bench/bench_data --large
	$(XVFB) ./$(BUILD_DIR)/bench/bench_list --large
	./$(BUILD_DIR)/bench/bench_dedupe --large

# The translations: the template from the marked texts of the sources, and
# every catalogue of po/LINGUAS brought up to date with it (new texts
# untranslated, changed ones marked fuzzy) for translators to fill in.
pot: deps
	po/xgettext.sh
	for lang in $$(grep -v '^#' po/LINGUAS); do \
	    msgmerge --quiet --update --backup=none --add-location=file po/$$lang.po po/dorvane.pot && \
	    msgattrib --no-obsolete --add-location=file -o po/$$lang.po po/$$lang.po; \
	done

# Fuzzing: each target starts from the seed files and the inputs that once
# failed (tests/data/), keeps what it learns in build-fuzz/corpus/ and leaves
# a failing input in build-fuzz/artifacts/.
FUZZ_SECONDS ?= 60
FUZZ_DIR := build-fuzz
FUZZ_FLAGS := -timeout=10 -rss_limit_mb=4096 -print_final_stats=1

define run-fuzz
mkdir -p $(FUZZ_DIR)/corpus/$(1) $(FUZZ_DIR)/artifacts
./$(FUZZ_DIR)/$(1) $(FUZZ_FLAGS) -max_total_time=$(FUZZ_SECONDS) -dict=fuzz/$(1).dict \
    -artifact_prefix=$(FUZZ_DIR)/artifacts/$(1)- $(FUZZ_DIR)/corpus/$(1) $(2)
endef

fuzz-build: deps
	@./scripts/install-deps.sh clang libclang-rt-dev
	cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz: fuzz-build
	$(call run-fuzz,fuzz_contactfile,tests/data/corpus $(wildcard tests/data/regressions/contactfile))
	$(call run-fuzz,fuzz_match,$(wildcard tests/data/regressions/match))
	$(call run-fuzz,fuzz_exchange,tests/data/exchange $(wildcard tests/data/regressions/exchange))

# Installing and packaging:
# make install [PREFIX=/usr/local] [DESTDIR=]  build and install for the desktop
#                                 (the install step through sudo where needed)
# make uninstall                  remove what the last install wrote
# make package                    build the Debian package $(BUILD_DIR)/dorvane_*.deb
# make package-test               build it, install it with apt, start it from the
#                                 launcher under Xvfb, remove it, check nothing is left
PACKAGE_TOOLS := dpkg-dev
PREFIX ?= /usr/local

.PHONY: install uninstall package package-test

install: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target dorvane_dist
	./scripts/sudo-if-needed.sh "$(DESTDIR)$(PREFIX)" \
	    env DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall:
	./scripts/sudo-if-needed.sh "$$(head -n 1 $(BUILD_DIR)/install_manifest.txt 2>/dev/null || echo .)" \
	    cmake -P $(BUILD_DIR)/cmake_uninstall.cmake

package: configure
	@./scripts/install-deps.sh $(PACKAGE_TOOLS)
	cd $(BUILD_DIR) && cpack

package-test: test-deps package
	$(XVFB) tests/install/package_test.sh "$$(ls -t $(BUILD_DIR)/dorvane_*.deb | head -n 1)" examples/sample.dvn

clean:
	rm -rf build build-sanitize build-fuzz
