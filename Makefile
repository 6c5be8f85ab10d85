# Front door: every target installs what it lacks, then builds with CMake.
#   make run  [DIR=path] [ARGS="-- ls a.c"]   list DIR with the control bytes shown
#   make test                                  whole suite, plain and sanitized
#   make bench                                 benchmarks, printing the ratios
#   make fuzz [FUZZ_SECONDS=60]                run the frame-reader fuzzer
#   make install [PREFIX=/usr/local]
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DIR ?= .
ARGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: all deps build run test bench fuzz install clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS)

run: build
	@cd "$(DIR)" && "$(CURDIR)/build/expand/ztexpand" $(ARGS) | cat -A; echo

test:
	@JOBS=$(JOBS) scripts/test

bench:
	@JOBS=$(JOBS) scripts/bench

fuzz:
	@JOBS=$(JOBS) scripts/fuzz $(FUZZ_SECONDS)

install: build
	cmake --install build --prefix "$(PREFIX)"

clean:
	rm -rf build build-*
