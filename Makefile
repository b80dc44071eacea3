# Two entry points; both install whatever the machine lacks first.
#   make run   build everything and start Corvello
#   make test  build everything and run every test (CTest's summary ends the output)

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test clean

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

clean:
	rm -rf $(BUILD) $(BUILD).configure.log
