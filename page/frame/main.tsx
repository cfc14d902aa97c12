// The page script: create the stores, then render the root in strict mode on "#root".
import "./fonts";
import "../styles/app.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./boot/AppRoot";
import "../export/exportStore";
import "./store/projectStore";
import "./widgets/toast";
import { warmMediaEngine } from "../media/warmMediaEngine";

warmMediaEngine();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}
