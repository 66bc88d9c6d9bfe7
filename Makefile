# The two commands of the README, and the steps they share.
#   make demo    install what is needed, build, play the bundled demo novel
#   make check   install what is needed, build both presets, run every test
.PHONY: demo check deps release asan

demo: deps release
	build/release/apps/tategaki build/release/demo/game

check: deps
	cmake --preset release
	cmake --build --preset release
	ctest --preset release
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

deps:
	@scripts/install-deps

release: deps
	cmake --preset release
	cmake --build --preset release
