# make run [FILE=contacts.dvn]   set up, build and start the program
# make test [SANITIZE=1]         set up, build and run every test under Xvfb
# make bench                     set up, build and run the benchmarks
#
# Set-up installs the Debian packages that are missing (with sudo when not root).

PACKAGES := cmake make g++ libwxgtk3.2-dev libgtest-dev xvfb xauth xdotool
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24"

BUILD_DIR := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifeq ($(SANITIZE),1)
  BUILD_DIR := build-sanitize
  CMAKE_FLAGS += -DDORVANE_SANITIZE=ON
endif
ifeq ($(WERROR),1)
  CMAKE_FLAGS += -DDORVANE_WERROR=ON
endif

.PHONY: deps configure build run test test-data bench clean

deps:
	@./scripts/install-deps.sh $(PACKAGES)

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/dorvane $(FILE)

test: build
	$(XVFB) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The tests of the contact data alone; they need no display.
test-data: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L data

bench: build
	./$(BUILD_DIR)/bench/bench_data
	$(XVFB) ./$(BUILD_DIR)/bench/bench_list

clean:
	rm -rf build build-sanitize
