// The hover tooltip and the info button that carries one.
import {
  autoUpdate,
  FloatingPortal,
  flip,
  offset,
  type Placement,
  safePolygon,
  shift,
  useFloating,
  useDismiss as useFloatingDismiss,
  useFocus,
  useHover,
  useInteractions,
  useMergeRefs,
  useRole,
} from "@floating-ui/react";
import { Info } from "lucide-react";
import { cloneElement, type ReactElement, type ReactNode, type Ref, useState } from "react";

export interface TooltipProps {
  content: ReactNode;
  placement?: Placement;
  children: ReactElement<Record<string, unknown> & { ref?: Ref<HTMLElement> }>;
}

export function Tooltip({ content, placement = "bottom-end", children }: TooltipProps) {
  const [open, setOpen] = useState(false);
  const { refs, floatingStyles, context } = useFloating({
    open,
    onOpenChange: setOpen,
    placement,
    whileElementsMounted: autoUpdate,
    middleware: [offset(8), flip(), shift({ padding: 8 })],
  });
  const { getReferenceProps, getFloatingProps } = useInteractions([
    useHover(context, { move: false, handleClose: safePolygon() }),
    useFocus(context),
    useFloatingDismiss(context),
    useRole(context, { role: "tooltip" }),
  ]);

  const anchorRef = useMergeRefs([refs.setReference, children.props.ref]);

  return (
    <>
      {cloneElement(children, getReferenceProps({ ...children.props, ref: anchorRef }))}
      {open && (
        <FloatingPortal>
          <div
            ref={refs.setFloating}
            style={floatingStyles}
            {...getFloatingProps()}
            className="z-[10001] flex w-72 flex-col gap-1.5 rounded border border-graphite-light bg-blackout p-3.5 text-[11px] text-ash"
          >
            {content}
          </div>
        </FloatingPortal>
      )}
    </>
  );
}

export function InfoButton({ children }: { children: ReactNode }) {
  return (
    <Tooltip content={children}>
      <button
        type="button"
        className="inline-flex cursor-help items-center border-0 bg-transparent p-0 text-ash hover:text-neon-glow"
      >
        <Info size={14} />
      </button>
    </Tooltip>
  );
}
