// The demo page: every local_api function behind a button, the engine's page calls recorded
// and shown. The engine calls down_process, down_complete and wm_on_key by name.
"use strict";

// The virtual domain is whatever precedes "local_static/" in this page's own address.
var domain = location.href.slice(0, location.href.indexOf("local_static/"));

// Everything the engine told the page, kept for whoever inspects it (the end-to-end tests).
var received = { downProcess: [], downComplete: [], keys: [], replies: {} };

function localApi(request) {
  var url = domain + "local_api?" + encodeURIComponent(JSON.stringify(request));
  return fetch(url).then(function (response) { return response.text(); });
}

var sampleDocument =
  "<html><head><title>quarnel demo print</title></head><body>" +
  "<h1>quarnel</h1><p>Printed from the demo page.</p></body></html>";

function requestFor(mod, func) {
  var request = { mod: mod, func: func };
  if (func === "print") request.src = sampleDocument;
  if (func === "unzip") request.file = document.getElementById("unzip-file").value;
  if (func === "uploader_engine") request.is_restart = document.getElementById("is-restart").checked;
  if (func === "down") {
    request.link = document.getElementById("down-link").value;
    request.save_to = "downloads";
  }
  return request;
}

// The reply exactly as it came; a final line feed (part of some replies) is shown as a mark.
function showReply(row, text) {
  row.querySelector(".reply").textContent = text.replace(/\n$/, "\u21b5");
}

Array.prototype.forEach.call(document.querySelectorAll("#calls tr"), function (row) {
  row.querySelector("button").addEventListener("click", function () {
    var mod = row.getAttribute("data-mod");
    var func = row.getAttribute("data-func");
    if (func === "down") resetDownload();
    localApi(requestFor(mod, func)).then(function (text) {
      received.replies[func] = text;
      showReply(row, text);
    }, function (error) {
      showReply(row, "request failed: " + error);
    });
  });
});

function resetDownload() {
  document.getElementById("down-bar").style.width = "0";
  document.getElementById("down-state").textContent = "Starting...";
}

function down_process(done, total) {
  received.downProcess.push([done, total]);
  var share = total > 0 ? Math.min(1, done / total) : 0;
  document.getElementById("down-bar").style.width = (share * 100).toFixed(1) + "%";
  document.getElementById("down-state").textContent =
    done + (total > 0 ? " of " + total : "") + " bytes";
}

function down_complete(ok, code) {
  received.downComplete.push([ok, code]);
  if (ok) document.getElementById("down-bar").style.width = "100%";
  document.getElementById("down-state").textContent =
    ok ? "Download complete." : "Download failed (" + code + ").";
}

function wm_on_key(report) {
  received.keys.push(report);
  var item = document.createElement("li");
  item.textContent = "wParam " + report.wParam + ", lParam " + report.lParam + ", msg " + report.msg;
  var list = document.getElementById("keys");
  list.insertBefore(item, list.firstChild);
}

document.getElementById("start-query").textContent = location.search;
// The loopback server that `make demo` starts serves this file.
document.getElementById("down-link").value =
  new URLSearchParams(location.search).get("down") || "http://127.0.0.1:18089/demo.bin";
