"""What the checks' own tests share: a check run on a small tree laid out for the case."""
import os
import subprocess
import sys
import tempfile


def run_check(check, files, with_errors=False):
    """(exit code, standard output) of the check run with --root on a tree of files {path: text};
    with_errors adds what it wrote to standard error."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, check, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout + (done.stderr if with_errors else "")
