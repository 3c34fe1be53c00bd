// The page of wol-serve: the machines this browser's token may wake, each
// with a Wake button, and what each wake did. Every text that comes from
// the server is inserted as text, never as HTML. The token is kept in this
// browser's local storage, sent only to this server, in the Authorization
// header; every request also carries X-Requested-With, which no other
// site's page can send here.
"use strict";

const TOKEN_KEY = "wol-serve-token";
const WAIT_SECONDS = 60;

const messageLine = document.getElementById("message");
const tokenForm = document.getElementById("token-form");
const tokenInput = document.getElementById("token");
const list = document.getElementById("machines");
const forgetButton = document.getElementById("forget");

function headers() {
  const result = { "X-Requested-With": "wol-serve" };
  const token = localStorage.getItem(TOKEN_KEY);
  if (token) {
    result.Authorization = "Bearer " + token;
  }
  return result;
}

function say(text) {
  messageLine.textContent = text;
}

async function call(method, path) {
  const response = await fetch(path, {
    method: method,
    headers: headers(),
    cache: "no-store",
    credentials: "omit",
  });
  let body = {};
  try {
    body = await response.json();
  } catch (error) {
    body = { error: "the server's answer is not JSON (" + response.status + ")" };
  }
  return { status: response.status, body: body };
}

function askForToken(why) {
  tokenForm.hidden = false;
  forgetButton.hidden = true;
  list.replaceChildren();
  say(why);
  tokenInput.focus();
}

function sentText(body) {
  const parts = (body.sent || []).map((each) => {
    const copies = each.count > 1 ? " (" + each.count + " copies)" : "";
    return (each.interface ? "via " + each.interface + " " : "") + "to " + each.to + copies;
  });
  let text = "sent " + parts.join(", ");
  if (body.failures && body.failures.length > 0) {
    text += "; failed: " + body.failures.join("; ");
  }
  if (body.up === true) {
    text += "; up after " + Math.round(body.seconds) + " s";
  } else if (body.up === false) {
    text += "; not up after " + Math.round(body.seconds) + " s";
  }
  return text;
}

async function wake(machine, button, result) {
  button.disabled = true;
  const waits = machine.status !== undefined;
  result.textContent = waits ? "waking, and waiting until it is up…" : "waking…";
  const path =
    "/api/machines/" + encodeURIComponent(machine.name) + "/wake" +
    (waits ? "?wait=" + WAIT_SECONDS : "");
  try {
    const answer = await call("POST", path);
    if (answer.status === 401) {
      askForToken(answer.body.error || "a token is needed");
      return;
    }
    result.textContent =
      answer.status === 200 ? sentText(answer.body) : answer.body.error || "failed (" + answer.status + ")";
  } catch (error) {
    result.textContent = "the server cannot be reached";
  } finally {
    button.disabled = false;
  }
}

function statusText(machine) {
  if (machine.status === undefined) {
    return "";
  }
  return machine.status + (machine.checked ? " (checked " + new Date(machine.checked).toLocaleTimeString() + ")" : "");
}

function show(machines) {
  const items = machines.map((machine) => {
    const item = document.createElement("li");
    const name = document.createElement("span");
    name.className = "name";
    name.textContent = machine.name;
    const mac = document.createElement("span");
    mac.className = "mac";
    mac.textContent = machine.mac;
    const status = document.createElement("span");
    status.className = machine.status ? "status-" + machine.status : "";
    status.textContent = statusText(machine);
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = "Wake";
    button.setAttribute("aria-label", "Wake " + machine.name);
    const result = document.createElement("span");
    result.className = "result";
    result.setAttribute("role", "status");
    button.addEventListener("click", () => wake(machine, button, result));
    item.append(name, mac, status, button, result);
    return item;
  });
  list.replaceChildren(...items);
  say(machines.length === 0 ? "this token may wake no machine" : "");
}

async function load() {
  try {
    const answer = await call("GET", "/api/machines");
    if (answer.status === 401) {
      askForToken(answer.body.error || "a token is needed");
      return;
    }
    if (answer.status !== 200) {
      say(answer.body.error || "failed (" + answer.status + ")");
      return;
    }
    tokenForm.hidden = true;
    forgetButton.hidden = localStorage.getItem(TOKEN_KEY) === null;
    show(answer.body.machines);
  } catch (error) {
    say("the server cannot be reached");
  }
}

tokenForm.addEventListener("submit", (event) => {
  event.preventDefault();
  const token = tokenInput.value.trim();
  if (token) {
    localStorage.setItem(TOKEN_KEY, token);
    tokenInput.value = "";
    load();
  }
});

forgetButton.addEventListener("click", () => {
  localStorage.removeItem(TOKEN_KEY);
  askForToken("the token is forgotten");
});

load();
