#!/usr/bin/python3
"""Every Debian package the build, the tests and `make run` use is listed in setup/debian/*.txt,
or comes with a listed one (a Depends or Pre-Depends of it, at any depth) or with every Debian
system (Essential, or Priority required: what a minimal Debian root holds). `make setup` installs
the lists without recommended packages, so nothing else may be counted on.

Checked on this machine's installed packages: the programs below, the Python modules the test
scripts import, the headers of the libraries CMake finds and the pkg-config modules CMake names
must each be listed by name (g++ and make through build-essential); what those modules require in turn (ICU, say) may come through a
listed package's dependencies.
   packages_listed_test.py <source folder>
"""
import glob
import os
import re
import shutil
import subprocess
import sys

# Programs that the build, the test wrappers (tests/support), the tests, the benchmarks,
# `make run` and `make install` start. Node.js and npm come from elsewhere (setup.sh checks them).
PROGRAMS = [
    # the build
    'cmake', 'ninja', 'ccache', 'pkg-config', 'g++', 'make',
    # tests/support: a virtual display, private session buses, the keyring, the sound server
    'xvfb-run', 'Xvfb', 'xauth', 'dbus-run-session', 'dbus-daemon', 'gdbus', 'gnome-keyring-daemon',
    'pulseaudio', 'pactl', 'parec', 'paplay', 'timeout', 'python3',
    # the tests
    'secret-tool', 'espeak-ng', 'ffmpeg', 'ffprobe', 'sox', 'minisign', 'openssl', 'xdotool', 'openbox',
    'xprop', 'desktop-file-validate', 'gio', 'unshare', 'chromium', 'bash',
    # the benchmarks
    'time', 'bc',
    # `make install` and its test
    'rsvg-convert', 'xdg-mime', 'xdg-open', 'update-desktop-database', 'dbus-monitor',
]
# Listed packages that exist to bring others: their first dependencies count as listed.
STANDS_FOR = {'build-essential', 'python3', 'pkg-config'}
# Modules the test scripts import into Debian's own python3.
PYTHON_MODULES = ['dbus', 'gi', 'yaml']
# Headers of the libraries CMake finds with find_package.
HEADERS = ['gtest/gtest.h', 'gmock/gmock.h', 'nlohmann/json.hpp', 'fmt/format.h', 'openssl/ssl.h', 'curl/curl.h']
INCLUDE_FOLDERS = ['/usr/include', '/usr/include/x86_64-linux-gnu']


def query(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout


def owners(paths):
    """path -> the package that installed it (also found under the other name a merged /usr gives
    a file), asked of dpkg in one go."""
    names = {}
    for path in paths:
        real = os.path.realpath(path)
        for candidate in (path, real):
            names.setdefault(candidate, path)
            other = candidate[4:] if candidate.startswith('/usr/') else '/usr' + candidate
            names.setdefault(other, path)
    found = {}
    for line in query('dpkg', '-S', *names).splitlines():
        if line.startswith('diversion ') or ': ' not in line:
            continue
        package, file = line.split(': ', 1)
        if file in names:
            found.setdefault(names[file], package.split(', ')[0].split(':')[0])
    return found


def listed(source):
    names = set()
    for path in glob.glob(os.path.join(source, 'setup/debian/*.txt')):
        with open(path, encoding='utf-8') as f:
            for line in f:
                name = line.split('#')[0].strip()
                if name:
                    names.add(name.split(':')[0])
    return names


def installed():
    """name -> (depends text, essential, priority, provides) of every installed package."""
    out = {}
    text = query('dpkg-query', '-W', '-f', '${Package}\t${db:Status-Status}\t${Essential}\t${Priority}\t${Depends}, ${Pre-Depends}\t${Provides}\n')
    for line in text.splitlines():
        name, status, essential, priority, depends, provides = line.split('\t')
        if status == 'installed':
            out[name] = (depends, essential == 'yes', priority, provides)
    return out


def names_in(field):
    """The alternatives of each relation in a Depends field, without versions or architectures."""
    relations = []
    for relation in field.split(','):
        relation = relation.strip()
        if relation:
            relations.append([re.sub(r'\s*\(.*?\)|\s*\[.*?\]|:\w+', '', alt).strip() for alt in relation.split('|')])
    return relations


def closure(start, packages):
    providers = {}
    for name, (_, _, _, provides) in packages.items():
        for relation in names_in(provides):
            for virtual in relation:
                providers.setdefault(virtual, set()).add(name)
    seen, todo = set(), [p for p in start if p in packages]
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        for relation in names_in(packages[name][0]):
            # apt takes the first of the alternatives on a new machine, so only that one counts.
            first = relation[0]
            for found in ({first} if first in packages else set()) | providers.get(first, set()):
                if found not in seen:
                    todo.append(found)
    return seen


def pkg_config_modules(source):
    """The modules CMake names, and everything they require in turn, also privately (their
    headers include those)."""
    modules = set()
    for path in glob.glob(os.path.join(source, '**/CMakeLists.txt'), recursive=True):
        if 'node_modules' in path or '/build/' in path:
            continue
        with open(path, encoding='utf-8') as f:
            for call in re.findall(r'pkg_check_modules\(([^)]*)\)', f.read()):
                words = call.split()[1:]
                modules.update(w for w in words if w not in ('REQUIRED', 'IMPORTED_TARGET', 'QUIET', 'GLOBAL'))
    todo, seen = list(modules), set()
    while todo:
        module = todo.pop()
        if module in seen:
            continue
        seen.add(module)
        for line in query('pkg-config', '--print-requires', '--print-requires-private', module).splitlines():
            if line.split():
                todo.append(line.split()[0])
    return modules, seen


def main():
    source = sys.argv[1]
    packages = installed()
    wanted = listed(source)
    unknown = sorted(wanted - set(packages))
    everywhere = {n for n, (_, essential, priority, _) in packages.items() if essential or priority == 'required'}
    covered = closure(wanted, packages) | closure(everywhere, packages)
    # The packages that exist to bring others stand for those: build-essential for g++ and make,
    # python3 for python3-minimal, pkg-config for pkgconf.
    named = set(wanted)
    for name in wanted & set(packages) & STANDS_FOR:
        named.update(relation[0] for relation in names_in(packages[name][0]))

    used = []  # (path, what needs it, whether the build and the tests use it themselves)
    problems = []
    for program in PROGRAMS:
        # Debian's own folders only: a program of the same name elsewhere is not what setup installs.
        path = shutil.which(program, path='/usr/bin:/usr/sbin:/bin:/sbin')
        if not path:
            problems.append(f'the program {program} is not installed')
            continue
        used.append((path, f'the program {program}', True))
    for module in PYTHON_MODULES:
        module_file = query('/usr/bin/python3', '-c', f'import {module}; print({module}.__file__)').strip()
        if not module_file:
            problems.append(f"Debian's python3 has no module {module}")
            continue
        used.append((module_file, f'the Python module {module}', True))
    for header in HEADERS:
        found = next((os.path.join(d, header) for d in INCLUDE_FOLDERS if os.path.exists(os.path.join(d, header))), None)
        if not found:
            problems.append(f'the header {header} is not installed')
            continue
        used.append((found, f'the header {header}', True))
    asked, required = pkg_config_modules(source)
    for module in sorted(required):
        folder = query('pkg-config', '--variable=pcfiledir', module).strip()
        if not folder:
            problems.append(f'the pkg-config module {module} is not installed')
            continue
        used.append((os.path.join(folder, module + '.pc'), f'the pkg-config module {module}', module in asked))

    found = owners([path for path, _, _ in used])
    needs = {}  # package -> what needs it, for what the build and the tests use themselves
    comes_with = {}  # package -> what needs it, for what those bring in
    for path, what, direct in used:
        (needs if direct else comes_with).setdefault(found.get(path), []).append(what)

    # What is used directly is listed by name; what comes with it may come through a dependency.
    for package, users in sorted(needs.items(), key=lambda item: str(item[0])):
        if package is None:
            problems.append(f'no Debian package owns {", ".join(users)}')
        elif package not in named and package not in everywhere:
            problems.append(f'{package} ({", ".join(users)}) is not listed in setup/debian/*.txt')
    for package, users in sorted(comes_with.items(), key=lambda item: str(item[0])):
        if package is None:
            problems.append(f'no Debian package owns {", ".join(users)}')
        elif package not in covered:
            problems.append(f'{package} ({", ".join(users)}) is not in setup/debian/*.txt nor brought in by a package there')
    if unknown:
        problems.append(f'listed but not installed here: {", ".join(unknown)}')
    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print(f'{len(wanted)} listed packages cover the {len(needs)} packages the build and the tests use and the {len(comes_with)} those bring in')


if __name__ == '__main__':
    main()
