"""Checks that no interface of the platform grows in place.

An interface keeps the operations of its first published shape, in their order; a new operation goes in a new
interface, which callers query. interfaces.txt records each interface's first shape:
a line NAME IID, then a line for each of its operations, indented, as NAME(PARAMETER TYPES). An interface may declare fewer operations than its shape, as
long as it keeps their order, since the platform declares only those it uses.
"""

import pathlib
import re
import sys

declaration = re.compile(r'struct\s+COM_INTERFACE\((\w+),\s*(\w+),\s*"([0-9A-Fa-f-]+)"\)\s*\{(.*?)\n\};', re.S)
operation = re.compile(r'virtual\s+HRESULT\s+(\w+)\s*\(([^;]*?)\)\s*noexcept')


def parameter_types(parameters):
    kept = []
    for parameter in filter(None, (p.strip() for p in parameters.split(','))):
        # The name goes; a parameter without one keeps its type whole.
        parameter = re.sub(r'(?<=[\s*&])\w+$', '', parameter).strip()
        kept.append(re.sub(r'\s+', ' ', re.sub(r'\s*([*&])', r'\1', parameter)))
    return ','.join(kept)


def shapes(text):
    for match in declaration.finditer(text):
        name, _, iid, body = match.groups()
        yield name, iid.upper(), [f'{n}({parameter_types(p)})' for n, p in operation.findall(body)]


def declared(headers):
    found = {}
    for header in sorted(headers.glob('*.h')):
        for name, iid, operations in shapes(header.read_text()):
            found[name] = (iid, operations, header.name)
    return found


def recorded(path):
    found = {}
    operations = None
    for line in path.read_text().splitlines():
        if not line.strip() or line.startswith('#'):
            continue
        if line[0].isspace():
            operations.append(line.strip())
        else:
            name, iid = line.split()
            found[name] = (iid, operations := [])
    return found


def shape_text(name, iid, operations):
    return '\n'.join([f'{name} {iid}', *(f'    {operation}' for operation in operations)])


def keeps_order(operations, shape):
    remaining = iter(shape)
    return all(any(operation == kept for kept in remaining) for operation in operations)


def main(root):
    headers = root / 'platform/include/platform'
    record = root / 'platform/include/interfaces.txt'
    first = recorded(record)
    faults = []
    for name, (iid, operations, header) in declared(headers).items():
        if name not in first:
            faults.append(f'{header}: {name} is new: record its shape in {record.name}:\n'
                          f'{shape_text(name, iid, operations)}')
            continue
        first_iid, shape = first[name]
        if iid != first_iid:
            faults.append(f'{header}: {name} was published as {first_iid}')
        elif not keeps_order(operations, shape):
            grown = [operation for operation in operations if operation not in shape]
            faults.append(f'{header}: {name} ' + (f'grew in place: put {", ".join(grown)} in a new interface'
                                                  if grown else 'changed the order of its operations'))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(pathlib.Path(sys.argv[1])))
