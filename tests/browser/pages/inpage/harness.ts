// One frame of the page compositor for a three-second song with two timed lines, beside the plan that the
// host composites.

import { spriteMetaWire, spriteUploadBody } from "../../../../page/export/controller/spriteRoad";
import { createSpriteCompositor } from "../../../../page/export/inPage/spriteCompositor";
import { buildSpritePlan } from "../../../../page/export/sprites/buildSpritePlan";
import { defaultStyleConfig, type StyleConfig } from "../../../../page/render/styleConfig";
import { bytesToBase64 } from "../base64";
import { lines } from "./lines";

// Plain colours that no edge blends into each other, so a pixel's colour tells which pass drew it.
const style: StyleConfig = {
  ...defaultStyleConfig,
  fontFamily: "Arial",
  fontSize: 60,
  bold: true,
  fillColor: "#ffffff",
  activeColor: "#ff0000",
  bgColor: "#0000ff",
  countdownStyle: "none",
  introStyle: "none",
  aspectPreset: "16:9",
  shadowOffset: 0,
  idleShadowOffset: 0,
};

/**
 * The plan at the given size with its rows rounded as the host places them, and frame `frame` drawn by
 * the page compositor on a transparent canvas.
 */
async function compositeFrame(width: number, height: number, frame: number, italic = false) {
  const plan = await buildSpritePlan({
    lines,
    style: { ...style, italic },
    duration: 3,
    fps: 60,
    width,
    height,
  });
  for (const s of plan.sprites) s.channels.y = s.channels.y.map((y) => Math.round(y));
  const compositor = await createSpriteCompositor(plan);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d", { willReadFrequently: true }) as CanvasRenderingContext2D;
  compositor.drawFrame(ctx, frame);
  compositor.dispose();
  const rgba = new Uint8Array(ctx.getImageData(0, 0, width, height).data.buffer);
  return {
    rgba: bytesToBase64(rgba),
    boxes: plan.sprites.map((s) => ({
      x: s.x,
      y: s.channels.y[frame],
      width: s.bmpWidth,
      height: s.bmpHeight,
      state: s.channels.state[frame],
    })),
    totalFrames: plan.totalFrames,
    metas: plan.sprites.map(spriteMetaWire),
    bodies: plan.sprites.map((s) => bytesToBase64(spriteUploadBody(s))),
  };
}

declare global {
  interface Window {
    inpage: {
      compositeFrame: typeof compositeFrame;
    };
  }
}

window.inpage = { compositeFrame };
