"""Starts the download app."""

import sys

import fetchdesk

if __name__ == "__main__":
    try:
        fetchdesk.main()
    except RuntimeError as error:
        sys.exit(f"tesmar download app: {error}")
