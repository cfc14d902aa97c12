// A numeric field changed by dragging it sideways, or by typing.
import { type ChangeEvent, type PointerEvent, useRef, useState } from "react";
import { clamp, SCRUB_THRESHOLD_PX, scrubValue } from "./scrub";

export interface ScrubInputProps {
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  step?: number;
  pxPerStep?: number;
  className?: string;
}

const DECIMAL = /^\s*[-+]?(\d+\.?\d*|\.\d+)\s*$/;

export function ScrubInput({
  value,
  onChange,
  min = Number.NEGATIVE_INFINITY,
  max = Number.POSITIVE_INFINITY,
  step = 1,
  pxPerStep = 4,
  className = "",
}: ScrubInputProps) {
  const [typed, setTyped] = useState<string | null>(null);
  const drag = useRef<{ x: number; value: number; moved: boolean } | null>(null);

  const onPointerDown = (event: PointerEvent<HTMLInputElement>) => {
    drag.current = { x: event.clientX, value, moved: false };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };

  const onPointerMove = (event: PointerEvent<HTMLInputElement>) => {
    const current = drag.current;
    if (!current) return;
    const dx = event.clientX - current.x;
    if (!current.moved) {
      if (Math.abs(dx) < SCRUB_THRESHOLD_PX) return;
      current.moved = true;
      setTyped(null);
      event.currentTarget.blur();
    }
    event.preventDefault();
    const next = scrubValue(current.value, dx, { step, pxPerStep, min, max });
    if (next !== value) onChange(next);
  };

  const onPointerUp = (event: PointerEvent<HTMLInputElement>) => {
    if (!drag.current) return;
    drag.current = null;
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
  };

  const onTextChange = (event: ChangeEvent<HTMLInputElement>) => {
    const text = event.target.value;
    setTyped(text);
    if (DECIMAL.test(text)) onChange(clamp(Number.parseFloat(text), min, max));
  };

  return (
    <input
      type="text"
      inputMode="decimal"
      value={typed ?? String(value)}
      onFocus={() => setTyped(String(value))}
      onBlur={() => setTyped(null)}
      onChange={onTextChange}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      className={`cursor-ew-resize select-none ${className}`}
    />
  );
}
