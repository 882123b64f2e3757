#!/usr/bin/env python3
"""Checks every line of a JSON Lines file against a JSON Schema (draft 2020-12).

Usage: validate_jsonl.py SCHEMA FILE. Exit status 0 when every line is valid; otherwise each
failure is printed with its line number and the status is 1.
"""
import json
import sys

import jsonschema


def main():
    schema_path, data_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft202012Validator(schema)
    failures = 0
    with open(data_path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        print("byte order mark present")
        return 1
    for number, line in enumerate(data.decode("utf-8").split("\n"), 1):
        if not line:
            continue
        for error in validator.iter_errors(json.loads(line)):
            failures += 1
            print(f"line {number}: {error.json_path}: {error.message}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
