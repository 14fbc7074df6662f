"""Starts the download app."""

import argparse
import sys

import fetchdesk

ABOUT = """Runs the download app of this installation on the first free port from 8795 to 8805 until it
is quit from its page or by Ctrl+C. The hub looks for it at 8795 alone. It takes no arguments; its
settings lie in config/tesmar.json.
The checkout's ./run starts the hub and the download app together."""

if __name__ == "__main__":
    # Before anything of the app: a word that it does not take leaves no folder behind.
    argparse.ArgumentParser(description=ABOUT, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    try:
        fetchdesk.main()
    except RuntimeError as error:
        sys.exit(f"tesmar download app: {error}")
