"""Starts the hub."""

import sys

import hubrelay

if __name__ == "__main__":
    try:
        hubrelay.main()
    except RuntimeError as error:
        sys.exit(f"tesmar hub: {error}")
