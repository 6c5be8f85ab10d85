# Front door: every target installs what it lacks, then builds with CMake.
# The scripts behind run and test need only bash and apt-get, so on a bare
# machine (no make yet) scripts/run and scripts/test do the same.
#   make run  [DIR=path] [ARGS="-- ls a.c"]   build ztexpand alone, list DIR with the control bytes shown
#   make test                                  whole suite: plain, shared, portable, sanitized
#   make bench                                 benchmarks, printing the ratios
#   make fuzz [FUZZ_SECONDS=60]                run the frame-reader and ztexpand fuzzers, each that long
#   make install [PREFIX=/usr/local] [DESTDIR=] programs (stripped), pages, library
#   make uninstall [PREFIX=/usr/local] [DESTDIR=] removes what make install put there
#   make dist                                  release tarball and checksum in build-dist/
#   make package                               Debian source and binary packages of the last commit in build-package/
# The jobs default is the scripts' own (scripts/lib.sh); make JOBS=n overrides it.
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
	@scripts/install-deps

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

# install stops before building where it could not finish: where the user
# may not write the destination (its first folder that exists), or where
# build-install/ is another user's (a sudo make install made it).
install:
	@d="$(DESTDIR)$(PREFIX)"; while [ ! -e "$$d" ]; do d=$$(dirname "$$d"); done; \
	if [ ! -w "$$d" ]; then echo "make install: $$(id -un) may not write to $$d: run sudo make install PREFIX=$(PREFIX)$(if $(DESTDIR), DESTDIR=$(DESTDIR)), or install under your home: make install PREFIX=$$HOME/.local" >&2; exit 1; fi; \
	if [ -e build-install ] && [ ! -w build-install ]; then echo "make install: build-install/ is $$(ls -ld build-install | awk '{print $$3}')'s (left by sudo make install): run sudo make install PREFIX=$(PREFIX)$(if $(DESTDIR), DESTDIR=$(DESTDIR)), or sudo make uninstall and sudo rm -r build-install first" >&2; exit 1; fi
	@scripts/install-deps --build-only
	cmake -S . -B build-install -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	  -DCMAKE_INSTALL_PREFIX="$(PREFIX)" $(CMAKE_FLAGS) >/dev/null
	cmake --build build-install -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build-install --strip

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DBUILD_DIR=build-install -DPREFIX="$(PREFIX)" -DVIA_MAKE=ON -P cmake/ZtUninstall.cmake

dist:
	@scripts/dist

package:
	@JOBS=$(JOBS) scripts/package

clean:
	rm -rf build build-*
