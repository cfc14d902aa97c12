// Draws the twelve built-in sample backgrounds with Chromium's 2D canvas and writes them as PNG files
// into page/public/sample_background. Run from the repository root: node page/render/make_sample_backgrounds.mjs
import { mkdirSync, writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { chromium } from "playwright-core";

const OUT = new URL("../public/sample_background/", import.meta.url);
const WIDTH = 1280;
const HEIGHT = 720;

// Runs in the page: every picture is dark enough behind white lyrics and made of smooth shapes.
function draw(n, W, H) {
  const canvas = document.createElement("canvas");
  canvas.width = W;
  canvas.height = H;
  const ctx = canvas.getContext("2d");
  let seed = n * 7919;
  const rand = () => {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647;
  };
  const vertical = (stops) => {
    const g = ctx.createLinearGradient(0, 0, 0, H);
    for (const [at, colour] of stops) g.addColorStop(at, colour);
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, W, H);
  };
  const glow = (x, y, r, colour) => {
    const g = ctx.createRadialGradient(x, y, 0, x, y, r);
    g.addColorStop(0, colour);
    g.addColorStop(1, "rgba(0, 0, 0, 0)");
    ctx.fillStyle = g;
    ctx.fillRect(x - r, y - r, 2 * r, 2 * r);
  };
  const ridge = (base, amp, freq, phase, colour) => {
    ctx.beginPath();
    ctx.moveTo(0, H);
    for (let x = 0; x <= W; x += 8) {
      const y =
        base + amp * (Math.sin(x * freq + phase) * 0.6 + Math.sin(x * freq * 2.3 + phase * 1.7) * 0.4);
      ctx.lineTo(x, y);
    }
    ctx.lineTo(W, H);
    ctx.closePath();
    ctx.fillStyle = colour;
    ctx.fill();
  };
  // A floor of lines running to a horizon: rows closer together towards it, columns fanning out.
  const floorGrid = (horizon, topStep, bottomStep, colour, width) => {
    ctx.strokeStyle = colour;
    ctx.lineWidth = width;
    ctx.beginPath();
    for (let i = 1; i <= 11; i++) {
      const y = horizon + ((H - horizon) * i * i) / 121;
      ctx.moveTo(0, y);
      ctx.lineTo(W, y);
    }
    for (let i = -12; i <= 12; i++) {
      ctx.moveTo(W / 2 + i * topStep, horizon);
      ctx.lineTo(W / 2 + i * bottomStep, H);
    }
    ctx.stroke();
  };
  const blurred = (px, paint) => {
    ctx.save();
    ctx.filter = `blur(${px}px)`;
    paint();
    ctx.restore();
  };
  const vignette = (strength) => {
    const g = ctx.createRadialGradient(W / 2, H / 2, H * 0.3, W / 2, H / 2, W * 0.75);
    g.addColorStop(0, "rgba(0, 0, 0, 0)");
    g.addColorStop(1, `rgba(0, 0, 0, ${strength})`);
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, W, H);
  };
  switch (n) {
    case 1: // violet night with soft orbs
      vertical([
        [0, "#120a2e"],
        [1, "#2a0f4a"],
      ]);
      for (let i = 0; i < 14; i++)
        glow(rand() * W, rand() * H, 60 + rand() * 160, `rgba(${150 + rand() * 80}, 90, 255, 0.25)`);
      vignette(0.5);
      break;
    case 2: // synthwave sunset
      vertical([
        [0, "#1b0b3a"],
        [0.55, "#7a1f5c"],
        [0.62, "#d9466f"],
        [0.63, "#12081f"],
        [1, "#090412"],
      ]);
      glow(W / 2, H * 0.58, 260, "rgba(255, 150, 80, 0.55)");
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, 0, W, H * 0.62);
      ctx.clip();
      {
        const g = ctx.createLinearGradient(0, H * 0.32, 0, H * 0.62);
        g.addColorStop(0, "#ffd36e");
        g.addColorStop(1, "#ff4f8b");
        ctx.fillStyle = g;
        ctx.beginPath();
        ctx.arc(W / 2, H * 0.62, 190, 0, Math.PI * 2);
        ctx.fill();
        ctx.fillStyle = "#7a1f5c";
        for (let i = 0; i < 6; i++) ctx.fillRect(0, H * 0.5 + i * 14, W, 3 + i * 1.2);
      }
      ctx.restore();
      floorGrid(H * 0.63, 20, 150, "rgba(255, 80, 170, 0.45)", 2);
      break;
    case 3: // deep ocean waves
      vertical([
        [0, "#031a2b"],
        [1, "#06314a"],
      ]);
      for (let i = 0; i < 6; i++)
        ridge(
          H * (0.45 + i * 0.1),
          24 - i * 2,
          0.006 + i * 0.001,
          i * 1.3,
          `rgba(10, ${80 + i * 12}, ${120 + i * 10}, 0.3)`,
        );
      glow(W * 0.75, H * 0.18, 220, "rgba(120, 220, 255, 0.18)");
      break;
    case 4: // aurora
      vertical([
        [0, "#020814"],
        [1, "#06121f"],
      ]);
      blurred(28, () => {
        for (let k = 0; k < 3; k++) {
          ctx.beginPath();
          for (let x = -50; x <= W + 50; x += 10) {
            const y = H * (0.3 + k * 0.08) + 60 * Math.sin(x * 0.004 + k * 2) + 25 * Math.sin(x * 0.011 + k);
            if (x === -50) ctx.moveTo(x, y);
            else ctx.lineTo(x, y);
          }
          ctx.lineWidth = 46 - k * 10;
          ctx.strokeStyle = [
            "rgba(60, 255, 170, 0.55)",
            "rgba(40, 200, 255, 0.45)",
            "rgba(170, 90, 255, 0.4)",
          ][k];
          ctx.stroke();
        }
      });
      ridge(H * 0.86, 30, 0.004, 0.4, "#02060c");
      break;
    case 5: // layered mountains at dusk
      vertical([
        [0, "#1d2b53"],
        [0.6, "#7e3f6e"],
        [1, "#e0876a"],
      ]);
      ["#5a3566", "#3f2a56", "#2a1f45", "#191633", "#0e0d20"].forEach((c, i) => {
        ridge(H * (0.45 + i * 0.1), 70 - i * 8, 0.003 + i * 0.0015, i * 2.1, c);
      });
      break;
    case 6: // neon grid floor
      vertical([
        [0, "#05010f"],
        [0.5, "#1a0536"],
        [1, "#05010f"],
      ]);
      glow(W / 2, H * 0.5, 520, "rgba(175, 80, 255, 0.35)");
      floorGrid(H * 0.5, 14, 140, "rgba(52, 213, 154, 0.5)", 1.5);
      break;
    case 7: // starfield with a nebula
      vertical([
        [0, "#02030a"],
        [1, "#0a0c1f"],
      ]);
      blurred(40, () => {
        glow(W * 0.3, H * 0.4, 300, "rgba(90, 60, 200, 0.45)");
        glow(W * 0.6, H * 0.55, 260, "rgba(200, 60, 140, 0.3)");
      });
      for (let i = 0; i < 260; i++) {
        ctx.fillStyle = `rgba(255, 255, 255, ${0.3 + rand() * 0.7})`;
        ctx.beginPath();
        ctx.arc(rand() * W, rand() * H, rand() * 1.4 + 0.3, 0, Math.PI * 2);
        ctx.fill();
      }
      break;
    case 8: // pastel haze
      vertical([
        [0, "#3b2f4f"],
        [1, "#2a3548"],
      ]);
      blurred(60, () => {
        glow(W * 0.2, H * 0.3, 380, "rgba(255, 181, 194, 0.6)");
        glow(W * 0.75, H * 0.35, 360, "rgba(196, 181, 253, 0.6)");
        glow(W * 0.5, H * 0.85, 400, "rgba(167, 243, 208, 0.45)");
      });
      ctx.fillStyle = "rgba(10, 10, 20, 0.35)";
      ctx.fillRect(0, 0, W, H);
      break;
    case 9: // green hills at night
      vertical([
        [0, "#061a14"],
        [1, "#0f2f22"],
      ]);
      glow(W * 0.2, H * 0.2, 160, "rgba(220, 255, 230, 0.15)");
      ["#103a2a", "#0c2e22", "#08231a", "#051812"].forEach((c, i) => {
        ridge(H * (0.55 + i * 0.1), 40, 0.005 + i * 0.002, i * 1.9, c);
      });
      break;
    case 10: // graphite with light beams
      vertical([
        [0, "#18181b"],
        [1, "#09090b"],
      ]);
      blurred(24, () => {
        for (let i = 0; i < 5; i++) {
          ctx.fillStyle = `rgba(255, 255, 255, ${0.04 + i * 0.012})`;
          ctx.beginPath();
          const x = W * (0.1 + i * 0.2);
          ctx.moveTo(x, -20);
          ctx.lineTo(x + 80, -20);
          ctx.lineTo(x - 200, H + 20);
          ctx.lineTo(x - 340, H + 20);
          ctx.closePath();
          ctx.fill();
        }
      });
      vignette(0.6);
      break;
    case 11: // crescent moon over clouds
      vertical([
        [0, "#0b1030"],
        [1, "#1d2a5a"],
      ]);
      glow(W * 0.72, H * 0.28, 240, "rgba(200, 210, 255, 0.22)");
      {
        // The crescent is cut out of a full disc on a layer of its own, so the sky shows through the cut.
        const moon = document.createElement("canvas");
        moon.width = W;
        moon.height = H;
        const m = moon.getContext("2d");
        m.fillStyle = "#f2f0e6";
        m.beginPath();
        m.arc(W * 0.72, H * 0.28, 80, 0, Math.PI * 2);
        m.fill();
        m.globalCompositeOperation = "destination-out";
        m.beginPath();
        m.arc(W * 0.72 + 36, H * 0.28 - 20, 72, 0, Math.PI * 2);
        m.fill();
        ctx.drawImage(moon, 0, 0);
      }
      blurred(18, () => {
        for (let i = 0; i < 9; i++) {
          ctx.fillStyle = `rgba(140, 150, 200, ${0.12 + rand() * 0.1})`;
          ctx.beginPath();
          ctx.ellipse(
            rand() * W,
            H * (0.7 + rand() * 0.25),
            180 + rand() * 180,
            40 + rand() * 30,
            0,
            0,
            Math.PI * 2,
          );
          ctx.fill();
        }
      });
      break;
    default: // amber bokeh
      vertical([
        [0, "#1f0f05"],
        [1, "#0d0703"],
      ]);
      blurred(10, () => {
        for (let i = 0; i < 40; i++) {
          ctx.fillStyle = `rgba(255, ${140 + rand() * 80}, 40, ${0.08 + rand() * 0.18})`;
          ctx.beginPath();
          ctx.arc(rand() * W, rand() * H, 20 + rand() * 70, 0, Math.PI * 2);
          ctx.fill();
        }
      });
      vignette(0.55);
      break;
  }
  const rgba = ctx.getImageData(0, 0, W, H).data;
  let binary = "";
  for (let i = 0; i < rgba.length; i += 0x8000)
    binary += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
  return btoa(binary);
}

// The canvas dithers its gradients; that noise would triple the file size. Where a pixel's 3x3
// neighbourhood differs by a few levels only, it takes the neighbourhood's mean, so smooth areas become
// clean ramps while edges (grid lines, stars, the moon) stay sharp.
function smooth(rgba, W, H) {
  const out = new Uint8Array(W * H * 3);
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      for (let c = 0; c < 3; c++) {
        let min = 255;
        let max = 0;
        let sum = 0;
        let count = 0;
        for (let dy = -1; dy <= 1; dy++) {
          for (let dx = -1; dx <= 1; dx++) {
            const xx = Math.min(W - 1, Math.max(0, x + dx));
            const yy = Math.min(H - 1, Math.max(0, y + dy));
            const v = rgba[(yy * W + xx) * 4 + c];
            min = Math.min(min, v);
            max = Math.max(max, v);
            sum += v;
            count++;
          }
        }
        const v = rgba[(y * W + x) * 4 + c];
        out[(y * W + x) * 3 + c] = max - min <= 4 ? Math.round(sum / count) : v;
      }
    }
  }
  return out;
}

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  }
  return ~c >>> 0;
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const out = Buffer.alloc(8 + data.length + 4);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), 8 + data.length);
  return out;
}

// An 8-bit RGB PNG; each row takes whichever filter leaves the smallest residuals.
function encodePng(rgb, W, H) {
  const stride = W * 3;
  const raw = Buffer.alloc((stride + 1) * H);
  const paeth = (a, b, c) => {
    const p = a + b - c;
    const pa = Math.abs(p - a);
    const pb = Math.abs(p - b);
    const pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  for (let y = 0; y < H; y++) {
    let best = null;
    let bestCost = Infinity;
    for (let f = 0; f < 5; f++) {
      const row = Buffer.alloc(stride);
      let cost = 0;
      for (let i = 0; i < stride; i++) {
        const v = rgb[y * stride + i];
        const a = i >= 3 ? rgb[y * stride + i - 3] : 0;
        const b = y > 0 ? rgb[(y - 1) * stride + i] : 0;
        const c = i >= 3 && y > 0 ? rgb[(y - 1) * stride + i - 3] : 0;
        const pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][f];
        row[i] = (v - pred) & 0xff;
        cost += row[i] < 128 ? row[i] : 256 - row[i];
      }
      if (cost < bestCost) {
        bestCost = cost;
        best = { f, row };
      }
    }
    raw[y * (stride + 1)] = best.f;
    best.row.copy(raw, y * (stride + 1) + 1);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(W, 0);
  header.writeUInt32BE(H, 4);
  header.writeUInt8(8, 8);
  header.writeUInt8(2, 9);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const browser = await chromium.launch({
  executablePath: process.env.MIROLUNE_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu"],
});
try {
  const page = await browser.newPage();
  mkdirSync(OUT, { recursive: true });
  for (let n = 1; n <= 12; n++) {
    const rgba = Buffer.from(
      await page.evaluate(`(${draw.toString()})(${n}, ${WIDTH}, ${HEIGHT})`),
      "base64",
    );
    const file = new URL(`mirolune_background_${n}.png`, OUT);
    writeFileSync(file, encodePng(smooth(rgba, WIDTH, HEIGHT), WIDTH, HEIGHT));
    console.log(file.pathname);
  }
} finally {
  await browser.close();
}
