// Edits one syllable's text; Enter saves.
import { useEffect, useRef, useState } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { Modal } from "../../frame/widgets/Modal";
import type { EditingSyllable } from "./useTimelineDrag";

export interface SyllableEditModalProps {
  editingSyl: EditingSyllable | null;
  setEditingSyl: (value: EditingSyllable | null) => void;
  handleSaveEdit: (text: string) => void;
}

function EditForm({
  editingSyl,
  setEditingSyl,
  handleSaveEdit,
}: SyllableEditModalProps & { editingSyl: EditingSyllable }) {
  const { t } = useLanguage();
  const [text, setText] = useState(editingSyl.text);
  const close = () => setEditingSyl(null);
  const inputRef = useRef<HTMLInputElement>(null);
  // After the dialog has focused its panel, the field takes the focus.
  useEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, []);
  return (
    <Modal
      open
      onClose={close}
      titleKey="timeline.editSyllable"
      widthClass="w-[360px] max-w-[92vw]"
      footer={
        <>
          <button
            type="button"
            onClick={close}
            className="cursor-pointer rounded px-3 py-1.5 text-ash text-xs hover:text-whiteout"
          >
            {t("common.cancel")}
          </button>
          <button
            type="button"
            onClick={() => handleSaveEdit(text)}
            className="cursor-pointer rounded bg-neon-glow px-3 py-1.5 font-semibold text-blackout text-xs"
          >
            {t("common.save")}
          </button>
        </>
      }
    >
      <input
        ref={inputRef}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") handleSaveEdit(text);
        }}
        className="w-full rounded border border-graphite-light bg-blackout px-2 py-1.5 text-sm text-whiteout outline-none focus:border-neon-glow"
      />
    </Modal>
  );
}

export function SyllableEditModal(props: SyllableEditModalProps) {
  if (!props.editingSyl) return null;
  return (
    <EditForm
      key={`${props.editingSyl.lineIdx}-${props.editingSyl.sylIdx}`}
      {...props}
      editingSyl={props.editingSyl}
    />
  );
}
