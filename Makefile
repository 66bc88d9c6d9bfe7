# Shortcuts for the README's commands; the scripts need only sh.
.PHONY: demo check package

demo:
	sh scripts/demo

check:
	sh scripts/check

package:
	sh scripts/package
