"""Reads the directory of a CHM file: the objects' names, sections, offsets and lengths, and the
parts of its LZX-compressed section (content, control data, reset table)."""
import struct


def _encint(data, at):
    value = 0
    while True:
        b = data[at]
        at += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, at


def read_chm(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'ITSF', path
    version = struct.unpack_from('<I', data, 4)[0]
    dir_offset, dir_length = struct.unpack_from('<QQ', data, 0x48)
    content_offset = struct.unpack_from('<Q', data, 0x58)[0] if version >= 3 else dir_offset + dir_length
    header_length, = struct.unpack_from('<I', data, dir_offset + 8)
    chunk_size, = struct.unpack_from('<I', data, dir_offset + 0x10)
    chunks, = struct.unpack_from('<I', data, dir_offset + 0x2C)
    objects = {}
    for n in range(chunks):
        chunk = data[dir_offset + header_length + n * chunk_size:][:chunk_size]
        if chunk[:4] != b'PMGL':
            continue
        free, = struct.unpack_from('<I', chunk, 4)
        at = 20
        while at < chunk_size - free:
            length, at = _encint(chunk, at)
            name = chunk[at:at + length].decode('utf-8')
            at += length
            section, at = _encint(chunk, at)
            offset, at = _encint(chunk, at)
            size, at = _encint(chunk, at)
            objects[name] = (section, offset, size)

    def stored(name):
        section, offset, size = objects[name]
        assert section == 0
        return data[content_offset + offset:content_offset + offset + size]

    storage = '::DataSpace/Storage/MSCompressed/'
    return {
        'objects': objects,
        'content': stored(storage + 'Content'),
        'control': stored(storage + 'ControlData'),
        'reset': stored(storage + 'Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable'),
    }


if __name__ == '__main__':
    import sys
    parts = read_chm(sys.argv[1])
    print(len(parts['content']), parts['control'].hex(), parts['reset'][:40].hex())
    for k, v in parts['objects'].items():
        print(k, v)
