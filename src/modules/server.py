"""Starts the hub."""

import argparse
import sys

import hubrelay

ABOUT = """Runs the hub of this installation on port 8901 until Ctrl+C: the API that the pages, the
browser hook and the other hubs call. It takes no arguments; its settings lie in config/tesmar.json.
The checkout's ./run starts the hub and the download app together."""

if __name__ == "__main__":
    # Before anything of the hub: a word that it does not take leaves no folder behind.
    argparse.ArgumentParser(description=ABOUT, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    try:
        hubrelay.main()
    except RuntimeError as error:
        sys.exit(f"tesmar hub: {error}")
