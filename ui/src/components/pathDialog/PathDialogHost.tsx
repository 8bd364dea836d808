// Shows the page's path dialog for the request waiting in the store; mounted once, under the
// language provider.
import { useEffect } from "react";
import { PathDialog } from "./PathDialog";
import { answerPath, holdHost, rememberFolder, startFolder, useCurrentAsk } from "./store";

export function PathDialogHost() {
  const ask = useCurrentAsk();
  useEffect(() => holdHost(), []);
  if (!ask) return null;
  return (
    <PathDialog
      key={ask.id}
      mode={ask.mode}
      suggestedName={ask.suggestedName}
      list={ask.list}
      start={startFolder()}
      onFolder={rememberFolder}
      onDone={(path) => answerPath(ask, path)}
    />
  );
}
