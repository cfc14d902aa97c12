// Bytes as base64 text, in chunks small enough for String.fromCharCode's argument list: how the test pages
// hand pixels and upload bodies back to the test.
export function bytesToBase64(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}
