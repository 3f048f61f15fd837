#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: every batch of the contract table's cases, and the T-SQL
string literals of the engine's tests (one file per batch, named by its hash)."""
import hashlib
import pathlib
import re
import sys

KEYWORDS = re.compile(r'\b(SELECT|INSERT|UPDATE|DELETE|CREATE|ALTER|DROP|DECLARE|SET|IF|WHILE|BEGIN|EXEC|'
                      r'PRINT|RAISERROR|GRANT|DENY|REVOKE|USE|OPEN|FETCH|TRUNCATE)\b', re.IGNORECASE)


def case_batches(path):
    """The batches of a .cases file: the lines of each step up to its first '>>>' block."""
    batch, in_batch = [], False
    for line in path.read_text(encoding='utf-8', errors='replace').splitlines():
        if line.startswith('==='):
            in_batch, batch = True, []
        elif line.startswith('---'):
            in_batch, batch = True, []
        elif line.startswith('>>>'):
            if in_batch and batch:
                yield '\n'.join(batch)
            in_batch = False
        elif in_batch and not line.startswith('@flags') and not (not batch and line.startswith('#')):
            batch.append(line)


def literal_batches(path):
    """C++ string literals (plain and raw) that read as T-SQL."""
    text = path.read_text(encoding='utf-8', errors='replace')
    for raw in re.finditer(r'R"(\w*)\((.*?)\)\1"', text, re.DOTALL):
        yield raw.group(2)
    for plain in re.finditer(r'"((?:[^"\\\n]|\\.)*)"', text):
        value = plain.group(1)
        try:
            value = bytes(value, 'utf-8').decode('unicode_escape').encode('latin-1').decode('utf-8')
        except (UnicodeDecodeError, UnicodeEncodeError):
            pass
        yield value


def main():
    root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    batches = set()
    for path in sorted((root / 'tests/contract/cases').glob('*.cases')):
        batches.update(case_batches(path))
    for folder in ('tests/local', 'tests/contract', 'tests/sqlstore'):
        for path in sorted((root / folder).glob('*.cpp')):
            batches.update(b for b in literal_batches(path) if len(b) > 6 and KEYWORDS.search(b))
    for path in sorted((root / 'fuzz/seeds').glob('*.sql')):
        batches.add(path.read_text(encoding='utf-8'))
    for batch in batches:
        data = batch.encode('utf-8')
        (out / hashlib.sha1(data).hexdigest()).write_bytes(data)
    print(f'{len(batches)} seed batches in {out}')


if __name__ == '__main__':
    main()
