# Front door: every target builds with CMake. run, test, bench, fuzz and
# package run the scripts of those names, which install what they lack
# through scripts/install-deps (bash and apt-get are all it needs, so on a
# bare machine, no make yet, scripts/run and scripts/test do the same).
# build, install and uninstall install no packages: where one is missing
# they stop before building, naming it and the command that installs it.
#   make [build]                               the programs and the tests in build/
#   make run  [DIR=path] [ARGS="-- ls a.c"]   build ztexpand alone, list DIR with the control bytes shown
#   make test                                  whole suite: plain, shared, portable, sanitized
#   make bench                                 benchmarks, printing the ratios
#   make fuzz [FUZZ_SECONDS=60]                run the frame-reader and ztexpand fuzzers, each that long
#   make install [PREFIX=/usr/local] [DESTDIR=] [CMAKE_FLAGS=...]
#                                              programs (stripped), pages, library (scripts/install)
#   make uninstall [PREFIX=/usr/local] [DESTDIR=] [CMAKE_FLAGS=...]
#                                              removes what make install with the same words puts there
#   make dist                                  release tarball and checksum in build-dist/
#   make package                               Debian source and binary packages of the last commit in build-package/
# JOBS=n: how many compilers and tests run at once in each of them (default:
# the scripts' own, one per processor, scripts/lib.sh).
JOBS ?= $(shell bash -c '. scripts/lib.sh && echo "$$JOBS"')
DIR ?= .
ARGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: all deps build run test bench fuzz install uninstall dist package clean

all: build

deps:
	@scripts/install-deps --check

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS)

run:
	@JOBS=$(JOBS) scripts/run "$(DIR)" $(ARGS)

test:
	@JOBS=$(JOBS) scripts/test

bench:
	@JOBS=$(JOBS) scripts/bench

fuzz:
	@JOBS=$(JOBS) scripts/fuzz $(FUZZ_SECONDS)

install uninstall:
	@JOBS=$(JOBS) DESTDIR="$(DESTDIR)" scripts/install $@ "$(PREFIX)" $(CMAKE_FLAGS)

dist:
	@scripts/dist

package:
	@JOBS=$(JOBS) scripts/package

clean:
	rm -rf build build-*
