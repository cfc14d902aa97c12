#!/bin/sh
# Fake encoder: an encode exits at once without reading its input.
exit 1
