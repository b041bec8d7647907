# The commands of the README. Everything is built with CMake and Ninja:
#   build/linux    native Linux build: both flavours, the pairing service, the tests
#   build/windows  the Windows executables, cross-built with mingw-w64
#
#   make run       build and start the customer tool (no browser) beside a local pairing service
#   make test      install what is missing, build both targets, run every test layer
#   make check     quicker loop: Linux build and its tests only (Wine tests skip)
#   make windows   cross-build the Windows executables
#   make bench     load the pairing service and compare it with nginx

LINUX_DIR   := build/linux
WINDOWS_DIR := build/windows
BUILD_TYPE  ?= Release
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps linux windows test check unit pages run bench clean

# Tests and the demo talk to servers on this machine: never through a proxy
# that the environment may name for the package registries.
comma    := ,
LOOPBACK := 127.0.0.1,localhost,::1
unit pages check run bench: export NO_PROXY := $(LOOPBACK)$(if $(NO_PROXY),$(comma)$(NO_PROXY))
unit pages check run bench: export no_proxy := $(LOOPBACK)$(if $(no_proxy),$(comma)$(no_proxy))

all: linux windows

deps:
	@sh scripts/install_deps.sh

$(LINUX_DIR)/build.ninja: | deps
	cmake -S . -B $(LINUX_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

$(WINDOWS_DIR)/build.ninja: | deps
	cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CMAKE_FLAGS)

linux: deps $(LINUX_DIR)/build.ninja
	cmake --build $(LINUX_DIR) -j $(JOBS)

windows: deps $(WINDOWS_DIR)/build.ninja
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# Unit and process tests, with the Windows executables under Wine.
unit: linux
	cd $(LINUX_DIR) && ARDENTIX_WINDOWS_DIR=$(CURDIR)/$(WINDOWS_DIR) ctest --output-on-failure -j 2

# The pages in headless Chromium, also served by the real executables.
pages: linux
	ARDENTIX_CUSTOMER_BIN=$(CURDIR)/$(LINUX_DIR)/ardentix-connect \
	ARDENTIX_PAIRING_BIN=$(CURDIR)/$(LINUX_DIR)/ardentix-pairing \
	  npm run --silent test:pages

test: linux windows
	$(MAKE) --no-print-directory unit pages

check: linux
	cd $(LINUX_DIR) && ctest --output-on-failure -j 2

run: linux
	@sh scripts/run_demo.sh $(LINUX_DIR)

bench: linux
	sh tests/bench/run.sh $(CURDIR)/$(LINUX_DIR)/ardentix-pairing

clean:
	rm -rf build
