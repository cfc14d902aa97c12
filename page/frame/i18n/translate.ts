// The lookup of a dotted key in a dictionary tree.

export type DictionaryTree = { readonly [key: string]: string | DictionaryTree };

/** The text at `key`; the key itself when the path leaves the tree or ends on a record. */
export function lookup(dictionary: DictionaryTree, key: string): string {
  let node: string | DictionaryTree | undefined = dictionary;
  for (const segment of key.split(".")) {
    if (node === undefined || typeof node !== "object") return key;
    node = Object.hasOwn(node, segment) ? node[segment] : undefined;
  }
  return typeof node === "string" ? node : key;
}
