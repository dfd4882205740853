export * from './text';
export { I18n, i18n, t } from './i18n.svelte';
