// A context menu opened at the pointer: it moves inside the window once its size is known and closes on
// Escape or a press outside it.
import { useLayoutEffect, useRef, useState } from "react";
import { useDismiss } from "../../../frame/widgets/useDismiss";
import { placeInWindow } from "./placeInWindow";

export function useMenuAtPointer(x: number, y: number, onClose: () => void) {
  const ref = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ left: x, top: y });
  useDismiss(ref, { enabled: true, onDismiss: onClose });
  useLayoutEffect(() => {
    const box = ref.current?.getBoundingClientRect();
    if (box) setPosition(placeInWindow(x, y, box.width, box.height));
  }, [x, y]);
  return { ref, position };
}
