# Two entry points; both install whatever the machine lacks first.
#   make run   build everything and start Corvello
#   make test  build everything and run every test (CTest's summary ends the output)
#   make test-sanitize  the same in build-sanitize/, under AddressSanitizer and
#              UndefinedBehaviorSanitizer (suppressions in tools/sanitizers/)

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test test-sanitize clean

all: build

deps:
	@./tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) > $(BUILD).configure.log 2>&1 || (cat $(BUILD).configure.log; exit 1)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/app/Corvello ]; then \
		exec $(BUILD)/app/Corvello; \
	else \
		echo "Corvello: the main window is not built yet; the libraries and tests are built in $(BUILD)/."; \
	fi

test: build
	@cd $(BUILD) && ctest --output-on-failure --timeout 600 -j $(JOBS)

# Every report of either sanitizer ends the process that made it; LeakSanitizer
# reads the leaks outside the project's code it may ignore from lsan.supp.
SAN_BUILD ?= build-sanitize
SAN_DIR := $(CURDIR)/tools/sanitizers
SAN_ENV := ASAN_OPTIONS=detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(SAN_DIR)/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(SAN_DIR)/ubsan.supp

test-sanitize: deps
	@cmake -S . -B $(SAN_BUILD) -G Ninja $(CMAKE_FLAGS) -DCORVELLO_SANITIZE=ON -DCORVELLO_BUILD_BENCH=OFF \
		> $(SAN_BUILD).configure.log 2>&1 || (cat $(SAN_BUILD).configure.log; exit 1)
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && $(SAN_ENV) ctest --output-on-failure --timeout 1200 -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD).configure.log $(SAN_BUILD) $(SAN_BUILD).configure.log
