// The editor page with the store open to the test's checks, for the media panel browser test.
import { createRoot } from "react-dom/client";
import { AuthModalProvider, SessionProvider } from "../../../../page/frame/account/providers";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { EditorPage } from "../../../../page/frame/layout/EditorPage";
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import { ToastStack } from "../../../../page/frame/widgets/ToastStack";

// Read-only access for the test's checks of the store.
(window as unknown as { projectStore: typeof useProjectStore }).projectStore = useProjectStore;

localStorage.setItem("mirolune-lang", "en");
localStorage.setItem("mirolune-onboarding-tour-seen", "1");
createRoot(document.getElementById("root") as HTMLElement).render(
  <LanguageProvider>
    <AuthModalProvider>
      <SessionProvider>
        <EditorPage />
        <ToastStack />
      </SessionProvider>
    </AuthModalProvider>
  </LanguageProvider>,
);
