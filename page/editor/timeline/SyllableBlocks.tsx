// The syllable lane's elements: a band under every sealed line, a block for every stamped syllable and a
// handle on every boundary between two touching syllables.
import { memo, type MouseEvent as ReactMouseEvent } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectStore } from "../../frame/store/projectStore";
import type { LyricsLine, Syllable } from "../lyrics/types";
import type { SyncMode } from "../sync/syncSlice";
import { BAND_REACH_PX, bandRect, blockRect, boundaryIndices, type LineGroup, rowOf } from "./laneGeometry";
import type { TimelineDrag } from "./useTimelineDrag";

type Press = ReactMouseEvent | MouseEvent;

export interface SyllableLaneHandlers
  extends Pick<
    TimelineDrag,
    "handleBlockDrag" | "handleBlockMoveDrag" | "handleBoundaryDrag" | "handleEditClick"
  > {
  handleLineDragStart: (event: Press, l: number) => void;
  selectLine: (l: number, event: Press) => void;
  setCurrentLine: (l: number) => void;
}

export interface SyllableBlocksProps {
  lines: LyricsLine[];
  groups: LineGroup[];
  zoom: number;
  rowCount: number;
  selectedLines: ReadonlySet<number>;
  currentLineIndex: number;
  syncMode: SyncMode;
  handlers: SyllableLaneHandlers;
}

const px = (value: number) => `${value}px`;

function LineGroupBand({
  l,
  start,
  end,
  row,
  zoom,
  isCurrent,
  isSelected,
  onPress,
}: {
  l: number;
  start: number;
  end: number;
  row: number;
  zoom: number;
  isCurrent: boolean;
  isSelected: boolean;
  onPress: (event: ReactMouseEvent) => void;
}) {
  const { t } = useLanguage();
  const rect = bandRect(start, end, row, zoom);
  const shade = isCurrent || isSelected ? "bg-neon-glow/70" : l % 2 === 0 ? "bg-pewter/40" : "bg-ash/30";
  return (
    <div
      data-band={l}
      data-line={l}
      data-selected={isSelected ? "" : undefined}
      title={t("timeline.dragLineTitle")}
      onMouseDown={onPress}
      className="group/band absolute cursor-grab"
      style={{
        left: px(rect.x),
        top: px(rect.y - BAND_REACH_PX),
        width: px(rect.width),
        height: px(rect.height + BAND_REACH_PX),
      }}
    >
      <div
        className={`absolute right-0 bottom-0 left-0 rounded-sm ${shade} group-data-marquee/band:ring-2 group-data-selected/band:ring-2 group-data-dragging/band:ring-0 ring-neon-glow`}
        style={{ height: px(rect.height) }}
      />
    </div>
  );
}

export function SyllableBlock({
  syllable,
  l,
  k,
  row,
  zoom,
  label,
  handlers,
}: {
  syllable: Syllable;
  l: number;
  k: number;
  row: number;
  zoom: number;
  label: string;
  handlers: SyllableLaneHandlers;
}) {
  const start = syllable.startTime as number;
  const open = syllable.endTime === null;
  // An open block is as wide as the clock has run since its start; the clock subscription grows it.
  const clock = open ? useProjectStore.getState().currentTime : start;
  const rect = blockRect(start, syllable.endTime, row, zoom, clock);
  const style = { left: px(rect.x), top: px(rect.y), width: px(rect.width), height: px(rect.height) };
  if (open) {
    return (
      <div
        data-syl={`${l}-${k}`}
        data-line={l}
        data-open-line={l}
        data-open-start={start}
        title={`${label} (recording…)`}
        className="absolute animate-pulse overflow-hidden whitespace-nowrap rounded-sm border border-system-warning bg-system-warning/40 px-1 text-[11px] text-whiteout leading-[28px]"
        style={style}
      >
        {label}
      </div>
    );
  }
  const end = syllable.endTime as number;
  return (
    <div
      data-syl={`${l}-${k}`}
      data-line={l}
      data-start={start}
      data-end={end}
      title={`${syllable.text} (${start}s - ${end}s) — double-click to edit`}
      onMouseDown={(event) => handlers.handleBlockMoveDrag(event, l, k, handlers.selectLine)}
      onDoubleClick={(event) => {
        event.stopPropagation();
        handlers.handleEditClick(l, k);
      }}
      className="group/block absolute cursor-move select-none overflow-hidden whitespace-nowrap rounded-sm border border-neon-glow/40 bg-neon-muted/70 px-1 text-[11px] text-whiteout leading-[28px] data-active:border-neon-glow data-active:bg-neon-glow/60 data-active:text-blackout"
      style={style}
    >
      {syllable.text}
      <div
        data-resize="start"
        onMouseDown={(event) => handlers.handleBlockDrag(event, l, k, "start")}
        className="absolute top-0 bottom-0 left-0 w-1 cursor-ew-resize hover:bg-neon-glow data-hot:bg-neon-glow"
      />
      <div
        data-resize="end"
        onMouseDown={(event) => handlers.handleBlockDrag(event, l, k, "end")}
        className="absolute top-0 right-0 bottom-0 w-1 cursor-ew-resize hover:bg-neon-glow data-hot:bg-neon-glow"
      />
    </div>
  );
}

export function SyllableBoundaryHandle({
  l,
  k,
  time,
  row,
  zoom,
  onPress,
}: {
  l: number;
  k: number;
  time: number;
  row: number;
  zoom: number;
  onPress: (event: ReactMouseEvent) => void;
}) {
  // Hovering lights the two resize handles that meet here.
  const light = (event: ReactMouseEvent, on: boolean) => {
    const lane = (event.currentTarget as HTMLElement).parentElement;
    const handles = [
      lane?.querySelector(`[data-syl="${l}-${k}"] [data-resize="end"]`),
      lane?.querySelector(`[data-syl="${l}-${k + 1}"] [data-resize="start"]`),
    ];
    for (const handle of handles) {
      if (on) handle?.setAttribute("data-hot", "");
      else handle?.removeAttribute("data-hot");
    }
  };
  const rect = blockRect(time, time, row, zoom, time);
  return (
    <div
      data-boundary={`${l}-${k}`}
      data-line={l}
      onMouseDown={onPress}
      onMouseEnter={(event) => light(event, true)}
      onMouseLeave={(event) => light(event, false)}
      className="absolute z-10 w-1 cursor-col-resize"
      style={{ left: px(rect.x - 2), top: px(rect.y), height: px(rect.height) }}
    />
  );
}

// Plain values only, so that a line whose record and band did not change skips rendering: the band comes as
// two numbers, since the groups (and any array made from them) are new whenever any line changes.
const LaneLine = memo(function LaneLine({
  line,
  l,
  bandStart,
  bandEnd,
  row,
  zoom,
  isCurrent,
  isSelected,
  syncMode,
  handlers,
}: {
  line: LyricsLine;
  l: number;
  // Both null for a line without a band (not sealed).
  bandStart: number | null;
  bandEnd: number | null;
  row: number;
  zoom: number;
  isCurrent: boolean;
  isSelected: boolean;
  syncMode: SyncMode;
  handlers: SyllableLaneHandlers;
}) {
  return (
    <>
      {bandStart !== null && bandEnd !== null && (
        <LineGroupBand
          l={l}
          start={bandStart}
          end={bandEnd}
          row={row}
          zoom={zoom}
          isCurrent={isCurrent}
          isSelected={isSelected}
          onPress={(event) => {
            if (event.button !== 0) return;
            handlers.setCurrentLine(l);
            handlers.handleLineDragStart(event, l);
          }}
        />
      )}
      {line.syllables.map((s, k) =>
        s.startTime === null ? null : (
          <SyllableBlock
            key={s.id}
            syllable={s}
            l={l}
            k={k}
            row={row}
            zoom={zoom}
            label={s.endTime === null && syncMode === "line" ? line.text : s.text}
            handlers={handlers}
          />
        ),
      )}
      {boundaryIndices(line).map((k) => (
        <SyllableBoundaryHandle
          key={`b${line.syllables[k].id}`}
          l={l}
          k={k}
          time={line.syllables[k].endTime as number}
          row={row}
          zoom={zoom}
          onPress={(event) => handlers.handleBoundaryDrag(event, l, k)}
        />
      ))}
    </>
  );
});

export function SyllableBlocks({
  lines,
  groups,
  zoom,
  rowCount,
  selectedLines,
  currentLineIndex,
  syncMode,
  handlers,
}: SyllableBlocksProps) {
  const bands = new Map(groups.filter((g) => g.sealed).map((g) => [g.lineIndex, g]));
  return (
    <>
      {lines.map((line, l) => (
        <LaneLine
          key={line.id}
          line={line}
          l={l}
          bandStart={bands.get(l)?.start ?? null}
          bandEnd={bands.get(l)?.end ?? null}
          row={rowOf(l, rowCount)}
          zoom={zoom}
          isCurrent={l === currentLineIndex}
          isSelected={selectedLines.has(l)}
          syncMode={syncMode}
          handlers={handlers}
        />
      ))}
    </>
  );
}

export function SelectionMarquee({ marqueeRef }: { marqueeRef: { current: HTMLDivElement | null } }) {
  return (
    <div
      ref={(element) => {
        marqueeRef.current = element;
      }}
      data-marquee-box=""
      className="pointer-events-none absolute z-20 hidden border border-neon-glow bg-neon-glow/10"
    />
  );
}
