# Two entry points, both from a fresh Debian 12 checkout:
#   make run   install what is missing, build optimised, run the demo editor
#              through the input method (scripts/run-main)
#   make test  install what is missing, build with ASan/UBSan, run every test,
#              then the package test (tests/package), then the platform tests
#              under ThreadSanitizer, then build the tree with g++ and run its
#              unit tests there
# `make bench` builds the optimised tree and runs the benchmarks.
# `make deb` builds the Debian package build/release/kqinput_<version>_amd64.deb;
# `make install` installs the programs under PREFIX (DESTDIR honoured).

JOBS       ?= $(shell nproc)
CC         := clang
CXX        := clang++
RELEASE    := build/release
TESTBUILD  := build/test
TSANBUILD  := build/tsan
GCCBUILD   := build/gcc
PREFIX     ?= /usr/local
CONFIGURE  = cmake -S . -G Ninja -DCMAKE_C_COMPILER=$(CC) -DCMAKE_CXX_COMPILER=$(CXX)

.PHONY: setup run test bench release installed install deb testbuild tsan gcc clean

setup:
	@scripts/setup

release: setup
	@$(CONFIGURE) -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

# Only what the install rules copy: no tests, no benchmarks.
installed: setup
	@$(CONFIGURE) -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target kq_installed

install: installed
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"

deb: installed
	@cd $(RELEASE) && cpack -G DEB >/dev/null
	@ls $(RELEASE)/kqinput_*_amd64.deb

testbuild: setup
	@$(CONFIGURE) -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DKQ_SANITIZE=ON -DKQ_WERROR=ON -DKQ_TEST_HOOKS=ON >/dev/null
	@cmake --build $(TESTBUILD) -j $(JOBS)

run: release
	@scripts/run-main $(RELEASE)

# The package test installs on this machine, so it runs alone, after the rest.
test: testbuild
	@ctest --test-dir $(TESTBUILD) --output-on-failure -j $(JOBS) -LE package
	@KQ_JOBS=$(JOBS) ctest --test-dir $(TESTBUILD) --output-on-failure -L package
	@$(MAKE) --no-print-directory tsan
	@$(MAKE) --no-print-directory gcc

# The platform layer's tests again under ThreadSanitizer (a small tree).
tsan: setup
	@cmake -S tests/platform/tsan -B $(TSANBUILD) -G Ninja -DCMAKE_C_COMPILER=$(CC) -DCMAKE_CXX_COMPILER=$(CXX) \
	  -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(TSANBUILD) -j $(JOBS)
	@ctest --test-dir $(TSANBUILD) --output-on-failure -j $(JOBS)

# The whole tree, tests included, again with g++ and optimised, warnings as
# errors; its unit tests run there. -O2, not -O3: at -O3 GCC 12 reports
# overlaps inside libstdc++'s own string copies that cannot happen.
gcc: setup
	@cmake -S . -B $(GCCBUILD) -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
	  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
	  -DKQ_WERROR=ON -DKQ_TEST_HOOKS=ON >/dev/null
	@cmake --build $(GCCBUILD) -j $(JOBS)
	@ctest --test-dir $(GCCBUILD) -L unit --output-on-failure -j $(JOBS)

bench: release
	@for b in $(RELEASE)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build
