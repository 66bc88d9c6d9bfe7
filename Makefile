# Shortcuts for the README's commands; the scripts need only sh.
.PHONY: demo check package web

demo:
	sh scripts/demo

check:
	sh scripts/check

package:
	sh scripts/package

web:
	sh scripts/web
