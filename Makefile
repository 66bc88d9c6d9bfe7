# Shortcuts for the two commands of the README; the scripts need only sh.
.PHONY: demo check

demo:
	sh scripts/demo

check:
	sh scripts/check
