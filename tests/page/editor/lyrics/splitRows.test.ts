import { describe, expect, it } from "vitest";
import { countRowsToSplit, splitLongRows } from "../../../../page/editor/lyrics/splitRows";

describe("splitLongRows", () => {
  it.each<[string, string, string[]]>([
    [
      "at the clause end, then nearest the middle",
      "This is a very long line, that goes on and on",
      ["This is a very", "long line,", "that goes on and on"],
    ],
    [
      "before a Vietnamese conjunction",
      "anh yêu em nhiều lắm nhưng em không biết điều đó",
      ["anh yêu em nhiều lắm", "nhưng em không", "biết điều đó"],
    ],
    [
      "translation spread over the pieces",
      "I love you more than words can say | Em yêu anh hơn mọi lời có thể nói",
      ["I love you more | Em yêu anh hơn mọi", "than words can say | lời có thể nói"],
    ],
    [
      "a short translation stays on the first piece",
      "This is a very long line, that goes on and on | một",
      ["This is a very | một", "long line,", "that goes on and on"],
    ],
    [
      "readings do not count",
      "Ame[あめ] ga furu hi wa kimi wo omou yo",
      ["Ame[あめ] ga furu hi wa", "kimi wo omou yo"],
    ],
    [
      "two long words stay",
      "Supercalifragilisticexpialidocious Pneumonoultramicroscopic",
      ["Supercalifragilisticexpialidocious Pneumonoultramicroscopic"],
    ],
    ["24 visible characters stay", "aaaaaaa bbbbbbb cccccccc", ["aaaaaaa bbbbbbb cccccccc"]],
    ["25 characters split", "aaaaaaa bbbbbbb ccccccccc", ["aaaaaaa bbbbbbb", "ccccccccc"]],
    [
      "equally near the middle: the earlier cut",
      "aaaaaaaaaaaa bbbbb ccccc ddddd",
      ["aaaaaaaaaaaa", "bbbbb ccccc ddddd"],
    ],
    [
      "a clause end before a conjunction",
      "một hai, ba bốn năm sáu và bảy tám chín",
      ["một hai,", "ba bốn năm sáu", "và bảy tám chín"],
    ],
    ["rows come out trimmed with single spaces", "  x   y |  z  ", ["x y | z"]],
    ["an empty translation is dropped", "a |", ["a"]],
    ["blank rows stay empty", "a\n   \nb", ["a", "", "b"]],
  ])("%s", (_, text, rows) => {
    expect(splitLongRows(text)).toBe(rows.join("\n"));
  });

  it("counts the rows it would split", () => {
    const text = [
      "This is a very long line, that goes on and on",
      "short",
      "",
      "anh yêu em nhiều lắm nhưng em không biết điều đó",
      "Supercalifragilisticexpialidocious Pneumonoultramicroscopic",
      "Ame[あめ] ga furu hi wa kimi wo omou yo",
    ].join("\n");
    expect(countRowsToSplit(text)).toBe(3);
  });
});
