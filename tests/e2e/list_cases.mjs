// Prints the names of the end-to-end cases, one a line, for the build to register one test
// each: node list_cases.mjs
//
// The build lists the cases before Playwright is installed (npm ci runs as a test), so while
// listing, "playwright-core" resolves to an empty stand-in: nothing of it runs until a case does.
import { register } from "node:module";

const stub =
  "export const chromium = {}, firefox = {}, webkit = {}, devices = {}, errors = {}, " +
  "selectors = {}, request = {}; export default { chromium, firefox, webkit, devices };";
const hooks = `
export async function resolve(specifier, context, next) {
  if (specifier === "playwright-core" || specifier.startsWith("playwright-core/")) {
    return { url: "data:text/javascript," + encodeURIComponent(${JSON.stringify(stub)}),
             shortCircuit: true };
  }
  return next(specifier, context);
}`;
register("data:text/javascript," + encodeURIComponent(hooks));

const { cases } = await import("./cases.mjs");
for (const name of Object.keys(cases)) console.log(name);
