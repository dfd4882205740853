// Reading a Windows program's version block (its StringFileInfo strings), as Windows' own
// VerQueryValue would: each string is a structure of wLength, wValueLength (in UTF-16 units),
// wType, the key (UTF-16, NUL-ended), padding to 32 bits, then the value.

// The value of `key` in the first version block of `file` (a Buffer), or undefined.
export function versionString(file, key) {
  const name = Buffer.from(`${key}\0`, 'utf16le');
  for (let at = file.indexOf(name); at >= 6; at = file.indexOf(name, at + 2)) {
    const length = file.readUInt16LE(at - 6);
    const units = file.readUInt16LE(at - 4);
    const type = file.readUInt16LE(at - 2);
    if (type !== 1 || length < 6 + name.length) continue;
    const start = (at + name.length + 3) & ~3;
    const end = Math.min(start + units * 2, at - 6 + length, file.length);
    return file.toString('utf16le', start, Math.max(start, end)).replace(/\0+$/, '');
  }
  return undefined;
}

// The build values of a launcher's version block (app/windows/duskhollow.rc.in: prefix
// "Duskhollow", version "ProductVersion"), or of the launcher inside a setup program, which
// scripts/windows-setup-program copies into the setup's block (prefix and version "Launcher…").
// Null when the block carries none.
export function buildValues(file, prefix = 'Duskhollow', versionKey = 'ProductVersion') {
  const origin = versionString(file, `${prefix}Origin`);
  if (origin === undefined) return null;
  return {
    version: versionString(file, versionKey) ?? '',
    origin,
    publicKey: versionString(file, `${prefix}UpdatePublicKey`) ?? '',
    testHooks: versionString(file, `${prefix}TestHooks`) ?? 'false',
    buildType: versionString(file, `${prefix}BuildType`) ?? '',
  };
}

// Those values as `duskhollow --build-info` prints them.
export function buildFacts(values) {
  if (!values) return null;
  return {
    program: 'duskhollow',
    version: values.version,
    origin: values.origin,
    updateKeyId: '',
    updateKey: '',
    testHooks: values.testHooks === 'true',
    buildType: values.buildType,
    ...keyNames(values.publicKey),
  };
}

// The key line and id of a minisign public-key file given as one Base64 string.
export function keyNames(encoded) {
  const lines = Buffer.from(encoded, 'base64').toString('latin1').split(/\r?\n/);
  const blob = Buffer.from(lines[1] ?? '', 'base64');
  if (blob.length !== 42 || blob.toString('latin1', 0, 2) !== 'Ed') return null;
  // minisign prints the id as a little-endian number.
  const updateKeyId = Buffer.from(blob.subarray(2, 10)).reverse().toString('hex').toUpperCase().replace(/^0+(?=.)/, '');
  return { updateKeyId, updateKey: lines[1] };
}
