// The feedback form: a category and a message of at most 2000 characters.
import { MessageSquarePlus } from "lucide-react";
import { useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { Modal } from "../widgets/Modal";
import { showToast } from "../widgets/toast";
import {
  FEEDBACK_CATEGORIES,
  FEEDBACK_MAX_LENGTH,
  type FeedbackCategory,
  FeedbackRateLimitError,
  submitFeedback,
} from "./submitFeedback";

export interface FeedbackModalProps {
  open: boolean;
  onClose: () => void;
}

export function FeedbackModal({ open, onClose }: FeedbackModalProps) {
  const { t } = useLanguage();
  const [category, setCategory] = useState<FeedbackCategory>("bug");
  const [message, setMessage] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const trimmed = message.trim();

  const reset = () => {
    setCategory("bug");
    setMessage("");
  };

  const close = () => {
    if (submitting) return;
    reset();
    onClose();
  };

  const submit = async () => {
    if (trimmed === "" || submitting) return;
    setSubmitting(true);
    try {
      await submitFeedback(category, trimmed);
      showToast("success", "feedback.success");
      reset();
      onClose();
    } catch (error) {
      console.error(error);
      showToast("error", error instanceof FeedbackRateLimitError ? "feedback.rateLimited" : "feedback.error");
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <Modal
      open={open}
      onClose={close}
      titleKey="feedback.modalTitle"
      icon={<MessageSquarePlus size={16} />}
      dismissable={!submitting}
      widthClass="w-[440px] max-w-[92vw]"
      footer={
        <>
          <button
            type="button"
            onClick={close}
            className="cursor-pointer px-3 py-1.5 text-xs text-ash hover:text-whiteout"
          >
            {t("common.cancel")}
          </button>
          <button
            type="button"
            data-feedback="submit"
            disabled={submitting || trimmed === ""}
            onClick={() => void submit()}
            className="cursor-pointer rounded-full bg-whiteout px-4 py-1.5 text-xs font-semibold text-blackout hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-50"
          >
            {submitting ? t("feedback.submitting") : t("feedback.submit")}
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <label className="flex flex-col gap-1.5 text-xs text-ash">
          {t("feedback.categoryLabel")}
          <select
            value={category}
            onChange={(e) => setCategory(e.target.value as FeedbackCategory)}
            className="rounded border border-graphite-light bg-blackout px-2 py-1.5 text-xs text-whiteout"
          >
            {FEEDBACK_CATEGORIES.map((c) => (
              <option key={c} value={c}>
                {t(`feedback.category.${c}`)}
              </option>
            ))}
          </select>
        </label>
        <label className="flex flex-col gap-1.5 text-xs text-ash">
          {t("feedback.messageLabel")}
          <textarea
            rows={5}
            maxLength={FEEDBACK_MAX_LENGTH}
            value={message}
            placeholder={t("feedback.placeholder")}
            onChange={(e) => setMessage(e.target.value)}
            className="resize-none rounded border border-graphite-light bg-blackout px-2 py-1.5 text-xs text-whiteout"
          />
        </label>
      </div>
    </Modal>
  );
}
