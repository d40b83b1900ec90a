// An empty page with a view's title: what the window shows for a view whose own page is still
// to come, so that every address already leads somewhere.
export function ViewToCome({ title }: { title: string }) {
  return (
    <section className="page view-to-come" data-view={title}>
      <h1>{title}</h1>
    </section>
  );
}
