/// <reference types="vite/client" />
declare const __APP_VERSION__: string | undefined;
declare const __APP_BUILD__: string | undefined;
