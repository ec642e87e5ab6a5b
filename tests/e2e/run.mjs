// Runs one end-to-end case: node run.mjs <case> <engine folder> <web folder>
import { cases } from "./cases.mjs";

const [name, engineDir, webDir] = process.argv.slice(2);
if (!cases[name] || !engineDir || !webDir) {
  console.error("usage: node run.mjs <case> <engine folder> <web folder>; cases: " + Object.keys(cases).join(", "));
  process.exit(2);
}
try {
  await cases[name]({ engineDir, webDir });
  console.log("passed: " + name);
  process.exit(0);
} catch (error) {
  console.error("failed: " + name + "\n" + (error.stack || error));
  process.exit(1);
}
